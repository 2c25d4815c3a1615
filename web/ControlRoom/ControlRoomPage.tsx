// The control room: the operator's one screen. A loading wordmark until the
// store is ready, then the top bar, the three columns and the overlays.
import { useEffect } from "react";
import { dailyCopy } from "../content/backup/libraryBackup";
import { sendServerBackup, startDailyCopies } from "../content/backup/serverCopies";
import { isCloudMode } from "../live/rooms";
import { detectCompositing } from "../render/compositing";
import { serverBase } from "../live/serverBase";
import { GlassPanel } from "../ui";
import { CommandPalette } from "./palette/CommandPalette";
import { ConnectDialog } from "./dialogs/ConnectDialog";
import { ControlExportDialog } from "./dialogs/ControlExportDialog";
import { ControlNotice } from "./notices/ControlNotice";
import { announceHostRecovery } from "./notices/hostRecovery";
import { ItemView } from "./panels/ItemView";
import { LibraryPanel } from "./panels/LibraryPanel";
import { MediaPanel } from "./panels/MediaPanel";
import { OtherControlNotice } from "./notices/OtherControlNotice";
import { OutputsDialog } from "./dialogs/OutputsDialog";
import { PasteDialog } from "./dialogs/PasteDialog";
import { SongImportDialog } from "./dialogs/SongImportDialog";
import { ProgramPanel } from "./panels/ProgramPanel";
import { onScreensChanged, screensChangeNotices } from "./screens";
import { ScripturePanel } from "./panels/ScripturePanel";
import { SettingsDialog } from "./dialogs/SettingsDialog";
import { useShortcutHandler } from "./palette/ShortcutHandler";
import { useControlStore } from "./store";
import { CentreTabs, TopBar } from "./panels/TopBar";
import "./ControlRoomPage.css";

// A control room left open overnight sends the new day's copy within this.
const DailyCopyCheckMs = 15 * 60 * 1000;

function LoadingScreen() {
  return (
    <div className="cr-loading" data-testid="control-loading">
      <span className="cr-loading-word">Corvela</span>
    </div>
  );
}

/** The tabs whose views are not built yet show their name on an empty panel. */
function TabPlaceholder({ label }: { label: string }) {
  return (
    <GlassPanel className="cr-tab-placeholder" data-testid="tab-placeholder">
      <span className="cr-tab-placeholder-title">{label}</span>
      <span className="cr-tab-placeholder-note">Cet onglet arrive bientôt.</span>
    </GlassPanel>
  );
}

function CentreView() {
  const tab = useControlStore((s) => s.tab);
  if (tab === "slides") return <ItemView />;
  if (tab === "bible") return <ScripturePanel />;
  if (tab === "media") return <MediaPanel />;
  const label = CentreTabs.find((entry) => entry.id === tab)?.label ?? "";
  return <TabPlaceholder label={label} />;
}

function Overlay() {
  const modal = useControlStore((s) => s.modal);
  switch (modal) {
    case "paste":
      return <PasteDialog />;
    case "export":
      return <ControlExportDialog />;
    case "connect":
      return <ConnectDialog />;
    case "outputs":
      return <OutputsDialog />;
    case "settings":
      return <SettingsDialog />;
    case "import":
      return <SongImportDialog />;
    default:
      // The palette is always mounted (it keeps its query).
      return null;
  }
}

function ControlRoom() {
  const linkStatus = useControlStore((s) => s.link.status);
  return (
    <div className="cr-page" data-testid="control-room" data-link={linkStatus}>
      <div className="cr-glow cr-glow--accent" aria-hidden="true" />
      <div className="cr-glow cr-glow--second" aria-hidden="true" />
      <TopBar />
      <OtherControlNotice />
      <main className="cr-columns">
        <div className="cr-column">
          <LibraryPanel />
        </div>
        <div className="cr-column">
          <CentreView />
        </div>
        <div className="cr-column">
          <ProgramPanel />
        </div>
      </main>
      <Overlay />
      <CommandPalette />
      <ControlNotice />
    </div>
  );
}

/** Starts the store (its library and its link to the server); the page asks again on mount. */
export const startControlRoom = () => useControlStore.getState().init();

export default function ControlRoomPage() {
  const ready = useControlStore((s) => s.ready);
  // From the start: keys pressed on the loading screen are ignored by the handler itself.
  useShortcutHandler();
  useEffect(() => {
    document.title = "Corvela — Régie";
    const store = useControlStore.getState();
    // init ignores a second call, so a remount (strict mode) starts one client only.
    const ready = store.init();
    void announceHostRecovery(window.corvelaHost, ready, store.notify);
    // The glass panels take the cheaper path where the page is painted on the CPU. Asking
    // WebGL costs a browser some 15 ms: not before the room answers.
    void ready.catch(() => undefined).then(() => detectCompositing());
  }, []);
  // The host moved an output because a monitor went or came back: the operator hears why.
  useEffect(
    () =>
      onScreensChanged((change) => {
        for (const text of screensChangeNotices(change)) useControlStore.getState().notify(text, "warn");
      }),
    [],
  );
  useEffect(() => {
    if (!ready || isCloudMode()) return;
    return startDailyCopies({
      makeBackup: () => dailyCopy(),
      send: (file) => sendServerBackup(serverBase(), file),
      now: () => new Date(),
      checkEveryMs: DailyCopyCheckMs,
      setInterval: (run, ms) => window.setInterval(run, ms),
      clearInterval: (handle) => window.clearInterval(handle as number),
    });
  }, [ready]);
  return ready ? <ControlRoom /> : <LoadingScreen />;
}
