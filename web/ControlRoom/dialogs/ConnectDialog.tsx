// The connect dialog: a QR code that hands a phone the remote or the stage
// return, on one of this computer's network addresses (or the room's link).
import { MonitorSpeaker, Smartphone, TriangleAlert, type LucideIcon } from "lucide-react";
import QRCode from "qrcode";
import { useEffect, useRef, useState } from "react";
import { isCloudMode } from "../../live/rooms";
import { FieldLabel, FieldSelect } from "../../ui";
import { CopyField } from "../../ui/CopyField";
import { DialogFrame } from "../../ui/DialogFrame";
import { outputUrl, useLanAddresses } from "../outputAddresses";
import { Spinner } from "../../ui/Spinner";
import { useControlStore } from "../store";
import "./ConnectDialog.css";

type ConnectTarget = "remote" | "stage";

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
  const base = addresses?.[chosen];
  const link = base === undefined ? null : outputUrl(target, base);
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
          ) : link === null ? (
            <span className="cr-connect-unreachable">Serveur local injoignable</span>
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
          {link !== null ? <CopyField text={link} /> : null}
          {addresses !== undefined && addresses.length === 0 ? (
            <p className="cr-connect-warning" data-testid="connect-no-address">
              <TriangleAlert size={16} aria-hidden="true" />
              <span>Aucune adresse réseau trouvée : vérifiez que cet ordinateur est connecté au Wi-Fi ou au réseau local et que le serveur Corvela tourne.</span>
            </p>
          ) : null}
          <p className="cr-connect-footnote">
            {cloud
              ? "Ce lien donne le droit de piloter la projection : ne le partagez qu'avec votre équipe. Réglages › Changer les clés le révoque."
              : "Pare-feu Windows : autorisez Corvela sur les réseaux privés si le téléphone ne se connecte pas."}
          </p>
        </div>
      </div>
    </DialogFrame>
  );
}
