// The connect dialog: a QR code that hands a phone the remote or the stage
// return, on one of this computer's network addresses (or the room's link).
import { MonitorSpeaker, Smartphone, TriangleAlert, type LucideIcon } from "lucide-react";
import QRCode from "qrcode";
import { useEffect, useRef, useState } from "react";
import { isCloudMode } from "../../live/rooms";
import { FieldLabel, FieldSelect } from "../../ui";
import { CopyField } from "../../ui/CopyField";
import { DialogFrame } from "../../ui/DialogFrame";
import { outputUrl, stageLayoutUrl, useLanAddresses } from "../outputAddresses";
import { DefaultStageLayout, StageLayouts, type StageLayoutId } from "../../render/stageLayouts";
import { Spinner } from "../../ui/Spinner";
import { useControlStore } from "../store";
import "./ConnectDialog.css";

type ConnectTarget = "remote" | "stage";

export const ConnectTexts = {
  unreachable: "Serveur local injoignable",
  unreachableHelp: "Le serveur Corvela ne répond pas : relancez Corvela sur cet ordinateur.",
  noNetwork: "Aucun réseau : connectez cet ordinateur au Wi-Fi de l'église.",
  noNetworkHelp: "Le serveur tourne, mais cet ordinateur n'a aucune adresse sur un réseau : les téléphones ne peuvent pas le joindre.",
  cloudKey: "Ce lien donne le droit de piloter la projection : ne le partagez qu'avec votre équipe. Réglages › Changer les clés le révoque.",
} as const;

/** What to do about the firewall of the system this computer runs, if a phone does not connect; none for a system we cannot tell. */
export function firewallHint(userAgent: string, link: string): string | null {
  if (/Windows/i.test(userAgent)) return "Pare-feu Windows : autorisez Corvela sur les réseaux privés si le téléphone ne se connecte pas.";
  if (/Mac OS X|Macintosh/i.test(userAgent)) return "Pare-feu macOS : autorisez Corvela à recevoir les connexions entrantes si le téléphone ne se connecte pas.";
  if (/Linux/i.test(userAgent) && !/Android/i.test(userAgent)) {
    const port = new URL(link).port || (link.startsWith("https:") ? "443" : "80");
    return `Pare-feu : si le téléphone ne se connecte pas et qu'un pare-feu est actif (ufw, firewalld), ouvrez le port ${port} en TCP sur le réseau local.`;
  }
  return null;
}

const Targets: readonly { id: ConnectTarget; label: string; icon: LucideIcon; use: string }[] = [
  { id: "remote", label: "Télécommande", icon: Smartphone, use: "Pilotez : suivant, précédent, noir, logo, message scène." },
  { id: "stage", label: "Retour scène", icon: MonitorSpeaker, use: "Le téléphone ou la tablette devient un retour scène." },
];

// Drawn larger than shown, so the modules stay sharp when the square scales it down.
const QrOptions: QRCode.QRCodeRenderersOptions = {
  errorCorrectionLevel: "M",
  margin: 1,
  width: 560,
  color: { dark: "#0b0d12", light: "#ffffff" },
};

/**
 * Draws the QR code of a link into the square's canvas; the canvas keeps the
 * previous code until the new one is drawn, and after a failed drawing.
 */
function useQrCanvas(link: string | null) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [shown, setShown] = useState<string | null>(null);
  useEffect(() => {
    if (link === null) return;
    let current = true;
    const drawing = document.createElement("canvas");
    QRCode.toCanvas(drawing, link, QrOptions).then(
      () => {
        const canvas = canvasRef.current;
        if (!current || !canvas) return;
        canvas.width = drawing.width;
        canvas.height = drawing.height;
        canvas.getContext("2d")?.drawImage(drawing, 0, 0);
        setShown(link);
      },
      () => {
        /* the square keeps what it showed */
      },
    );
    return () => {
      current = false;
    };
  }, [link]);
  return { canvasRef, shown };
}

export function ConnectDialog() {
  const cloud = isCloudMode();
  const addresses = useLanAddresses();
  const [chosen, setChosen] = useState(0);
  const [target, setTarget] = useState<ConnectTarget>("remote");
  const [layout, setLayout] = useState<StageLayoutId>(DefaultStageLayout);
  const base = addresses?.[chosen];
  const link = base === undefined ? null : target === "stage" ? stageLayoutUrl(layout, base) : outputUrl(target, base);
  const { canvasRef, shown } = useQrCanvas(link);
  const use = Targets.find((entry) => entry.id === target)?.use;

  return (
    <DialogFrame
      title="Connecter un mobile"
      subtitle={cloud ? "Zéro configuration : on scanne, c'est prêt, depuis n'importe où." : "Zéro configuration : même Wi-Fi, on scanne, c'est prêt."}
      icon={<Smartphone size={18} aria-hidden="true" />}
      onClose={() => useControlStore.getState().open(null)}
    >
      <div className="cr-connect" data-testid="connect-dialog">
        <div className="cr-connect-code" data-testid="connect-code">
          {addresses === undefined ? (
            <Spinner size={28} label="Recherche des adresses réseau" />
          ) : addresses === null ? (
            <span className="cr-connect-unreachable">{ConnectTexts.unreachable}</span>
          ) : link === null ? (
            <span className="cr-connect-unreachable">{ConnectTexts.noNetwork}</span>
          ) : (
            <>
              <canvas
                ref={canvasRef}
                className="cr-connect-qr"
                hidden={shown === null}
                role="img"
                aria-label={`QR code ${shown ?? ""}`}
                data-testid="connect-qr"
                data-link={shown ?? undefined}
              />
              {shown === null ? <Spinner size={28} /> : null}
            </>
          )}
        </div>
        <div className="cr-connect-side">
          <div className="cr-connect-switch" role="group" aria-label="Page à ouvrir sur le téléphone">
            {Targets.map(({ id, label, icon: Icon }) => (
              <button
                key={id}
                type="button"
                className={id === target ? "cr-connect-target is-chosen" : "cr-connect-target"}
                aria-pressed={id === target}
                onClick={() => setTarget(id)}
                data-testid={`connect-target-${id}`}
              >
                <Icon size={15} aria-hidden="true" />
                {label}
              </button>
            ))}
          </div>
          {target === "stage" ? (
            <div className="cr-connect-layouts" role="group" aria-label="Disposition du retour scène">
              {StageLayouts.map(({ id, title }) => (
                <button
                  key={id}
                  type="button"
                  className={id === layout ? "cr-connect-layout is-chosen" : "cr-connect-layout"}
                  aria-pressed={id === layout}
                  onClick={() => setLayout(id)}
                  data-testid={`connect-layout-${id}`}
                >
                  {title}
                </button>
              ))}
              <p className="cr-connect-layout-hint">{StageLayouts.find((entry) => entry.id === layout)?.hint}</p>
            </div>
          ) : null}
          <ol className="cr-connect-steps">
            <li>
              <span className="cr-connect-step-number">1. </span>
              {cloud ? (
                <>
                  Le téléphone peut être sur <strong>n'importe quel réseau</strong> (Wi-Fi, 4G).
                </>
              ) : (
                <>
                  Connectez le téléphone au <strong>même Wi-Fi</strong> que cet ordinateur.
                </>
              )}
            </li>
            <li>
              <span className="cr-connect-step-number">2. </span>Ouvrez l'appareil photo et visez le QR Code.
            </li>
            <li>
              <span className="cr-connect-step-number">3. </span>
              {use}
            </li>
          </ol>
          {addresses && addresses.length >= 2 ? (
            <div>
              <FieldLabel htmlFor="cr-connect-network">Réseau</FieldLabel>
              <FieldSelect id="cr-connect-network" value={chosen} onChange={(event) => setChosen(Number(event.target.value))} data-testid="connect-network">
                {addresses.map((address, position) => (
                  <option key={address} value={position}>
                    {address}
                  </option>
                ))}
              </FieldSelect>
            </div>
          ) : null}
          {link !== null ? <CopyField text={link} wrap /> : null}
          {addresses !== undefined && (addresses === null || addresses.length === 0) ? (
            <p className="cr-connect-warning" data-testid="connect-no-address">
              <TriangleAlert size={16} aria-hidden="true" />
              <span>{addresses === null ? ConnectTexts.unreachableHelp : ConnectTexts.noNetworkHelp}</span>
            </p>
          ) : null}
          {cloud ? (
            <p className="cr-connect-footnote">{ConnectTexts.cloudKey}</p>
          ) : link !== null && firewallHint(navigator.userAgent, link) ? (
            <p className="cr-connect-footnote" data-testid="connect-firewall">
              {firewallHint(navigator.userAgent, link)}
            </p>
          ) : null}
        </div>
      </div>
    </DialogFrame>
  );
}
