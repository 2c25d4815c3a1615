// The outputs dialog: the address of every output page for streaming software,
// on this computer or another one, with set-up hints and the open HTTP commands.
import { Cast, Code } from "lucide-react";
import { useState } from "react";
import { OutputKindInfo, StreamingOrder } from "../../app/outputKinds";
import { isCloudMode, roomIdFromPath, savedKeys } from "../../live/rooms";
import { CopyField } from "../../ui/CopyField";
import { DialogFrame } from "../../ui/DialogFrame";
import { DualLookClearKinds, DualLookHint, outputUrl, stageLayoutUrl, thisComputerBase, useLanAddresses } from "../outputAddresses";
import { StageLayouts } from "../../render/stageLayouts";
import { useControlStore } from "../store";
import { SongLanguagePicker } from "./SongLanguagePicker";
import "./OutputsDialog.css";

const Instructions: readonly { title: string; text: string }[] = [
  { title: "OBS Studio / Streamlabs", text: "Source → Navigateur · Largeur 1920, hauteur 1080 · décochez « Arrêter la source quand elle n'est pas visible »." },
  { title: "vMix / Wirecast / Ecamm", text: "Input → Web Browser (vMix) ou Web Page (Wirecast) · 1920×1080 · la transparence Alpha est conservée." },
  { title: "Zoom, Teams, ATEM, mélangeurs", text: "Utilisez la sortie Chroma vert, ou la Projection via une carte de capture / NDI (à venir)." },
];

const BibleBody = '{"reference":"Jn 3:16","version":"LSG"}';

// The blanks between commands and before a body line them up in the fixed-width block.
function localApiLines(base: string): string[] {
  return [
    `${base}/api/slide/next   /api/slide/prev   /api/slide/goto/2`,
    `${base}/api/clear   /api/blackout   /api/logo   /api/dual-look`,
    `${base}/api/bible/show  ${BibleBody}`,
    `${base}/api/stage/message {"message":"Plus que 5 min"}   /api/timer/start|stop|reset`,
    `WebSocket : ${base.replace(/^http/, "ws")}/ws   ·   État : GET ${base}/api/state`,
  ];
}

function roomApiLines(): string[] {
  const room = `${location.origin}/api/r/${roomIdFromPath() ?? ""}`;
  const remoteKey = savedKeys().remote;
  return [
    `${room}/slide/next   …/slide/prev   …/blackout   …/logo   …/clear`,
    `${room}/bible/show  ${BibleBody}`,
    `Clé télécommande : ${remoteKey ?? "(ouvrez la régie depuis le navigateur qui a créé l'espace)"}`,
  ];
}

/** The flat record of what is on air, for data sources: the room's needs its view key as a Bearer header. */
function liveFeedBase(cloud: boolean, base: string): string {
  return cloud ? `${location.origin}/api/r/${roomIdFromPath() ?? ""}/live` : `${base}/api/live`;
}

function withoutScheme(address: string): string {
  return address.replace(/^https?:\/\//, "");
}

export function OutputsDialog() {
  const cloud = isCloudMode();
  const addresses = useLanAddresses() ?? [];
  const dualLook = useControlStore((s) => s.live.dualLook);
  // Empty: this computer.
  const [chosen, setChosen] = useState("");
  const base = chosen || thisComputerBase();

  return (
    <DialogFrame
      title="Sorties pour OBS, vMix, Wirecast, Streamlabs…"
      subtitle="Sources navigateur prêtes à l'emploi : copiez l'URL, collez-la, c'est en direct."
      icon={<Cast size={18} aria-hidden="true" />}
      wide
      onClose={() => useControlStore.getState().open(null)}
    >
      <div className="cr-outputs" data-testid="outputs-dialog">
        {cloud ? (
          <p className="cr-outputs-note">Ces liens fonctionnent depuis n'importe quel ordinateur connecté à Internet. Ils ne permettent que d'afficher (clé de lecture seule).</p>
        ) : (
          <div className="cr-outputs-bases" role="group" aria-label="Logiciel de stream sur">
            <span className="cr-outputs-bases-label">Logiciel de stream sur</span>
            <button type="button" className={chosen === "" ? "cr-outputs-base is-chosen" : "cr-outputs-base"} aria-pressed={chosen === ""} onClick={() => setChosen("")} data-testid="outputs-base-here">
              cet ordinateur
            </button>
            {addresses.map((address) => (
              <button
                key={address}
                type="button"
                className={chosen === address ? "cr-outputs-base is-chosen" : "cr-outputs-base"}
                aria-pressed={chosen === address}
                onClick={() => setChosen(address)}
                data-testid="outputs-base-other"
              >
                autre PC · {withoutScheme(address)}
              </button>
            ))}
          </div>
        )}

        <div className="cr-outputs-cards">
          {StreamingOrder.map((kind) => (
            <section key={kind} className="cr-outputs-card" data-testid={`outputs-card-${kind}`}>
              <div className="cr-outputs-card-text">
                <h3 className="cr-outputs-card-title">{OutputKindInfo[kind].title}</h3>
                <p className="cr-outputs-card-hint">{OutputKindInfo[kind].hint}</p>
                {dualLook && DualLookClearKinds.includes(kind) ? (
                  <p className="cr-outputs-card-hint cr-outputs-dual-look" data-testid="outputs-dual-look-hint">
                    {DualLookHint}
                  </p>
                ) : null}
                <SongLanguagePicker target={kind} />
              </div>
              {kind === "stage" ? (
                <dl className="cr-outputs-layouts" data-testid="outputs-stage-layouts">
                  {StageLayouts.map(({ id, title, hint }) => (
                    <div key={id} className="cr-outputs-layout" data-layout={id}>
                      <dt title={hint}>{title}</dt>
                      <dd>
                        <CopyField text={stageLayoutUrl(id, base)} />
                      </dd>
                    </div>
                  ))}
                </dl>
              ) : (
                <CopyField text={outputUrl(kind, base)} />
              )}
            </section>
          ))}
          <section className="cr-outputs-card" data-testid="outputs-card-remote">
            <div className="cr-outputs-card-text">
              <h3 className="cr-outputs-card-title">Aperçu de la télécommande</h3>
              <SongLanguagePicker target="remote" />
            </div>
          </section>
        </div>

        <div className="cr-outputs-guides">
          {Instructions.map(({ title, text }) => (
            <section key={title} className="cr-outputs-guide">
              <h3 className="cr-outputs-guide-title">{title}</h3>
              <p className="cr-outputs-guide-text">{text}</p>
            </section>
          ))}
        </div>

        <section className="cr-outputs-api" data-testid="outputs-api">
          <h3 className="cr-outputs-api-title">
            <Code size={15} aria-hidden="true" />
            API ouverte (Stream Deck, Bitfocus Companion, scripts)
          </h3>
          {cloud ? (
            <p className="cr-outputs-api-intro">
              POST avec <code>Content-Type: application/json</code> et <code>Authorization: Bearer &lt;clé télécommande&gt;</code> :
            </p>
          ) : (
            <p className="cr-outputs-api-intro">
              Requêtes HTTP POST avec <code>Content-Type: application/json</code> :
            </p>
          )}
          <pre className="cr-outputs-api-lines" data-testid="outputs-api-lines">
            {(cloud ? roomApiLines() : localApiLines(base)).join("\n")}
          </pre>
        </section>

        <section className="cr-outputs-api" data-testid="outputs-live-feed">
          <h3 className="cr-outputs-api-title">Titres en direct (vMix, OBS)</h3>
          <p className="cr-outputs-api-intro">
            vMix : Data Sources → JSON, chaque champ (<code>title</code>, <code>text</code>, <code>label</code>…) devient une colonne à lier à un titre.
          </p>
          <CopyField text={`${liveFeedBase(cloud, base)}.json`} />
          <p className="cr-outputs-api-intro">OBS et autres lecteurs XPath : le même état en XML, un élément par champ.</p>
          <CopyField text={`${liveFeedBase(cloud, base)}.xml`} />
          {cloud && (
            <p className="cr-outputs-api-intro">
              Avec l'en-tête <code>Authorization: Bearer &lt;clé de lecture&gt;</code>.
            </p>
          )}
        </section>
      </div>
    </DialogFrame>
  );
}
