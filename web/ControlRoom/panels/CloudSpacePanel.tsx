// The hosted room in the settings: its name, the control link, and the key
// change that cuts off every phone and output still holding the old links.
import { Cloud, KeyRound } from "lucide-react";
import { useState } from "react";
import { renameRoom, roomIdFromPath, roomLink, rotateRoomKeys, savedRooms, saveRoom } from "../../live/rooms";
import { Button, Field } from "../../ui";
import { CopyField } from "../../ui/CopyField";
import { Spinner } from "../../ui/Spinner";
import { useControlStore } from "../store";
import "./CloudSpacePanel.css";

export const CloudSpaceTexts = {
  renamed: "Nom de l'espace enregistré",
  renameFailed: "Enregistrement impossible",
  rotateQuestion:
    "Changer les clés de télécommande et de sortie ? Tous les téléphones et toutes les sorties (OBS, projecteur) devront être reconnectés avec les nouveaux liens.",
  rotated: "Nouvelles clés : recopiez les liens des sorties et rescannez le QR Code",
  rotateFailed: "Changement des clés impossible",
} as const;

const RoomNameLimit = 80;

export function CloudSpacePanel() {
  const roomId = roomIdFromPath();
  const [name, setName] = useState(() => savedRooms().find((room) => room.id === roomId)?.name ?? "");
  const [busy, setBusy] = useState(false);
  const notify = (text: string, tone?: "warn") => useControlStore.getState().notify(text, tone);

  const rename = async () => {
    try {
      // Sent as typed; the room server decides what an empty or padded name becomes.
      setName(await renameRoom(name));
      notify(CloudSpaceTexts.renamed);
    } catch {
      notify(CloudSpaceTexts.renameFailed, "warn");
    }
  };

  const rotate = async () => {
    if (!window.confirm(CloudSpaceTexts.rotateQuestion)) return;
    setBusy(true);
    try {
      const keys = await rotateRoomKeys();
      if (roomId) saveRoom(roomId, name, keys);
      notify(CloudSpaceTexts.rotated);
    } catch {
      notify(CloudSpaceTexts.rotateFailed, "warn");
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="cr-cloud" data-testid="cloud-space">
      <h3 className="cr-settings-heading">
        <Cloud size={15} aria-hidden="true" /> Espace cloud <code className="cr-cloud-id">{roomId}</code>
      </h3>
      <div className="cr-cloud-rename">
        <Field
          placeholder="Nom de l'espace"
          aria-label="Nom de l'espace"
          maxLength={RoomNameLimit}
          value={name}
          onChange={(event) => setName(event.target.value)}
          data-testid="cloud-name"
        />
        <Button variant="soft" onClick={() => void rename()} data-testid="cloud-rename">
          Renommer
        </Button>
      </div>
      <div className="cr-cloud-link">
        <span className="cv-field-label">Lien de régie (accès complet)</span>
        <CopyField text={roomLink("control", "/")} />
        <p className="cr-cloud-note">Pour ouvrir la régie sur un autre ordinateur. Gardez-le secret : il ne peut pas être changé.</p>
      </div>
      <Button variant="soft" className="cr-cloud-rotate" disabled={busy} onClick={() => void rotate()} data-testid="cloud-rotate">
        {busy ? <Spinner size={15} /> : <KeyRound size={15} aria-hidden="true" />}
        Changer les clés (télécommande et sorties)
      </Button>
    </section>
  );
}
