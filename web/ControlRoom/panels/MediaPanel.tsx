// The centre view under "Fonds & médias": the global background of the show,
// chosen from the animated presets, the plain colours or an uploaded medium,
// and the upload of new media (file chooser or drop) with a bar per file.
import { Check, Film, Loader2, Upload, X } from "lucide-react";
import { memo, useRef, useState, useSyncExternalStore, type DragEvent, type ReactNode } from "react";
import { DefaultBackgroundDim, type Background, type MediaAsset } from "../../content/model";
import { BackgroundView } from "../../render/BackgroundView";
import { BackgroundPresets } from "../../render/backgroundPresets";
import { presetStepsPerSecond, useCompositing, type Compositing } from "../../render/compositing";
import { PreviewFrame } from "../../render/PreviewFrame";
import { Button, GlassPanel } from "../../ui";
import { useControlStore } from "../store";
import { uploadMedia, uploadTarget, xhrTransport } from "../uploadMedia";
import "./MediaPanel.css";

export const PlainColors = ["#000000", "#0b0d12", "#111827", "#1e1b4b", "#14532d", "#7f1d1d", "#ffffff"] as const;
export const AcceptedMediaTypes = "image/png,image/jpeg,image/webp,image/gif,video/mp4,video/webm,video/quicktime";

const presetTiles = Object.entries(BackgroundPresets).map(([id, preset]) => ({ background: { type: "preset", id } as Background, name: preset.name }));

/** The background a medium gives, fields in the order the active mark compares. */
export function mediaBackground(asset: MediaAsset): Background {
  return { type: asset.type, url: asset.url, dim: DefaultBackgroundDim };
}

/** Field for field, in the same order: the JSON texts are equal. */
export function isActiveBackground(tile: Background, live: Background): boolean {
  return JSON.stringify(tile) === JSON.stringify(live);
}

const choose = (background: Background) => useControlStore.getState().setBackground(background);

/** Lets a tile or swatch re-render only when its own active mark changes. */
function useIsActive(background: Background): boolean {
  return useControlStore((s) => isActiveBackground(background, s.live.background));
}

interface TileProps {
  background: Background;
  label: string;
  still: boolean;
  testId: string;
  /** Drawn over the frame: badges, the remove button. */
  extra?: ReactNode;
}

function BackgroundTile({ background, label, still, testId, extra }: TileProps) {
  const active = useIsActive(background);
  return (
    <div className={active ? "cr-media-tile is-active" : "cr-media-tile"} data-testid={testId} data-active={active}>
      <button type="button" className="cr-media-tile-pick" aria-pressed={active} onClick={() => choose(background)}>
        <PreviewFrame className="cr-media-tile-frame">
          <BackgroundView background={background} still={still} />
        </PreviewFrame>
        <span className="cr-media-tile-label">
          <span className="cr-media-tile-name" title={label}>
            {label}
          </span>
          {active && <Check size={14} className="cr-media-tile-check" aria-label="Actif" />}
        </span>
      </button>
      {extra}
    </div>
  );
}

function ColorSwatch({ color }: { color: string }) {
  const background = { type: "color", color } as Background;
  const active = useIsActive(background);
  return (
    <button
      type="button"
      className={active ? "cr-media-swatch is-active" : "cr-media-swatch"}
      style={{ background: color }}
      aria-label={color}
      aria-pressed={active}
      title={color}
      data-testid={`media-color-${color.slice(1)}`}
      onClick={() => choose(background)}
    >
      {active && <Check size={16} className="cr-media-swatch-check" aria-hidden />}
    </button>
  );
}

// Memoised by record: progress ticks redraw the section, not every tile.
const MediaTile = memo(function MediaTile({ asset }: { asset: MediaAsset }) {
  const remove = () => {
    // A failed delete leaves the tile in place; nothing else to report.
    useControlStore.getState().removeMedia(asset.id).catch(() => {});
  };
  const extra = (
    <>
      {asset.type === "video" && (
        <span className="cr-media-video-badge">
          <Film size={12} aria-hidden /> Vidéo
        </span>
      )}
      <button type="button" className="cr-media-remove" aria-label="Retirer" title="Retirer" data-testid="media-remove" onClick={remove}>
        <X size={14} aria-hidden /> Retirer
      </button>
    </>
  );
  return <BackgroundTile background={mediaBackground(asset)} label={asset.name} still testId="media-tile" extra={extra} />;
});

interface BatchFile {
  name: string;
  size: number;
  sent: number;
}

/** The running batch, held outside the panel so that leaving the tab and coming back keeps its bars and its busy mark. */
const runningBatch = (() => {
  let batch: BatchFile[] | null = null;
  const listeners = new Set<() => void>();
  return {
    get: () => batch,
    set(next: BatchFile[] | null) {
      batch = next;
      for (const listener of listeners) listener();
    },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
})();

const megabytes = new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 1, minimumFractionDigits: 1 });
const sizeText = (bytes: number) => `${megabytes.format(bytes / (1024 * 1024))} Mo`;

function UploadProgress({ batch }: { batch: BatchFile[] }) {
  return (
    <ul className="cr-media-progress-list" data-testid="media-progress">
      {batch.map((file, index) => {
        const share = file.size > 0 ? Math.min(1, file.sent / file.size) : 0;
        return (
          <li key={index} className="cr-media-progress">
            <span className="cr-media-progress-name">{file.name}</span>
            <span className="cr-media-progress-size">
              {sizeText(file.sent)} / {sizeText(file.size)}
            </span>
            <span
              className="cr-media-progress-track"
              role="progressbar"
              aria-label={file.name}
              aria-valuemin={0}
              aria-valuemax={file.size}
              aria-valuenow={file.sent}
            >
              <span className="cr-media-progress-bar" style={{ transform: `scaleX(${share})` }} />
            </span>
          </li>
        );
      })}
    </ul>
  );
}

function MediaSection() {
  const media = useControlStore((s) => s.media);
  const online = useControlStore((s) => s.link.status === "online");
  const batch = useSyncExternalStore(runningBatch.subscribe, runningBatch.get);
  const [dragging, setDragging] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);
  const busy = batch !== null;
  const canUpload = online && !busy;

  const run = async (files: File[]) => {
    const input = chooser.current;
    try {
      if (files.length === 0) return;
      runningBatch.set(files.map((file) => ({ name: file.name, size: file.size, sent: 0 })));
      const { addMedia, notify } = useControlStore.getState();
      await uploadMedia(files, {
        transport: xhrTransport,
        target: uploadTarget,
        addMedia,
        notify,
        now: Date.now,
        onProgress: (index, sent) => runningBatch.set(runningBatch.get()?.map((file, at) => (at === index ? { ...file, sent } : file)) ?? null),
      });
    } finally {
      runningBatch.set(null);
      // Emptied so that choosing the same files again fires a change.
      if (input) input.value = "";
    }
  };

  const openChooser = () => {
    if (canUpload) chooser.current?.click();
  };

  const carriesFiles = (event: DragEvent) => event.dataTransfer.types.includes("Files");
  const onDragOver = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    // Taken even when uploads are off, so a stray drop never navigates away to the file.
    event.preventDefault();
    event.dataTransfer.dropEffect = canUpload ? "copy" : "none";
    if (canUpload) setDragging(true);
  };
  const onDragLeave = (event: DragEvent) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDragging(false);
  };
  const onDrop = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    setDragging(false);
    if (canUpload) void run([...event.dataTransfer.files]);
  };

  return (
    <section
      className={dragging ? "cr-media-section cr-media-drop is-dragging" : "cr-media-section cr-media-drop"}
      data-testid="media-section"
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
    >
      <header className="cr-media-section-head">
        <div>
          <h3 className="cr-media-section-title">Images & vidéos</h3>
          <p className="cr-media-section-hint cr-media-section-hint--below">Stockées par le serveur local, disponibles hors ligne pour tous les écrans du réseau.</p>
        </div>
        <Button variant="primary" disabled={!canUpload} onClick={openChooser} data-testid="media-import" data-busy={busy}>
          {busy ? <Loader2 size={16} className="cr-media-spin" aria-hidden /> : <Upload size={16} aria-hidden />} Importer
        </Button>
        <input
          ref={chooser}
          type="file"
          accept={AcceptedMediaTypes}
          multiple
          hidden
          data-testid="media-file-input"
          onChange={(event) => void run([...(event.target.files ?? [])])}
        />
      </header>
      {batch && <UploadProgress batch={batch} />}
      {media.length > 0 ? (
        <div className="cr-media-grid" data-testid="media-grid">
          {media.map((asset) => (
            <MediaTile key={asset.id} asset={asset} />
          ))}
        </div>
      ) : (
        <button type="button" className="cr-media-empty" disabled={!canUpload} onClick={openChooser} data-testid="media-empty">
          <Upload size={20} aria-hidden />
          {online ? "Déposez vos fonds (images, boucles vidéo MP4/WebM)" : "Démarrez le serveur local pour importer des médias"}
        </button>
      )}
      {dragging && (
        <div className="cr-media-drop-veil" aria-hidden>
          <Upload size={22} /> Déposez pour importer
        </div>
      )}
    </section>
  );
}

/** What the moving backgrounds do on this screen, once known. */
export function presetRateHint(compositing: Compositing | null): string {
  if (compositing === null) return "";
  const rate = `${presetStepsPerSecond(compositing)} FPS`;
  return compositing === "gpu" ? ` · ${rate}` : ` · ${rate} (rendu sans GPU)`;
}

export function MediaPanel() {
  const compositing = useCompositing();
  return (
    <GlassPanel className="cr-media-panel" data-testid="media-panel">
      <div className="cr-media-scroll">
        <section className="cr-media-section">
          <header className="cr-media-section-head">
            <h3 className="cr-media-section-title">Fonds animés</h3>
            <span className="cr-media-section-hint">Fond global, utilisé quand un élément n'a pas le sien{presetRateHint(compositing)}</span>
          </header>
          <div className="cr-media-grid">
            {presetTiles.map((tile) => (
              <BackgroundTile key={tile.name} background={tile.background} label={tile.name} still={false} testId="media-preset" />
            ))}
          </div>
        </section>
        <section className="cr-media-section">
          <header className="cr-media-section-head">
            <h3 className="cr-media-section-title">Couleurs unies</h3>
          </header>
          <div className="cr-media-swatches">
            {PlainColors.map((color) => (
              <ColorSwatch key={color} color={color} />
            ))}
          </div>
        </section>
        <MediaSection />
      </div>
    </GlassPanel>
  );
}
