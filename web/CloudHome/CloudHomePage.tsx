// The hosted service's first page: create a room, reopen one this browser
// knows, and the notice shown when a room address does not open its control room.
import { ArrowRight, Cloud, KeyRound, MonitorPlay, ShieldCheck, Smartphone, Trash2, type LucideIcon } from "lucide-react";
import { useRef, useState, type FormEvent } from "react";
import { Spinner } from "../ui/Spinner";
import { createRoom, forgetRoom, roomIdFromPath, savedRooms, type SavedRoom } from "../live/rooms";
import { LogoMark } from "../render/LogoMark";
import { Button, Field, FieldLabel, GlassPanel } from "../ui";
import { controlAddress, creationFailureText, listedRooms, roomLabel, roomNameToCreate, RoomNameMaxLength } from "./cloudHome";
import "./CloudHomePage.css";

export const CloudHomeTexts = {
  tagline: "La régie de projection, dans le navigateur",
  deniedBefore: "Ce lien n'ouvre pas la régie de l'espace ",
  deniedAfter: " : c'est un lien de télécommande ou de sortie, ou bien il est incomplet. Demandez le lien de régie à la personne qui a créé l'espace.",
  heading: "Créez l'espace de votre église",
  intro: "Une régie en ligne, des sorties pour OBS et vMix et une télécommande, utilisables depuis n'importe où : même culte, plusieurs lieux, stream à distance.",
  nameLabel: "Nom de l'église ou de l'événement",
  namePlaceholder: "Église de la Grâce",
  create: " Créer mon espace",
  note: "Sans compte ni mot de passe : l'espace est protégé par des clés secrètes contenues dans vos liens. Gardez le lien de régie pour vous.",
  savedHeading: "Vos espaces sur ce navigateur",
  forget: "Oublier ",
  forgetQuestion: "Retirer cet espace de ce navigateur ? Sans le lien de régie, vous ne pourrez plus l'ouvrir.",
  footerBefore: "Version de bureau hors ligne (paquet Debian et Ubuntu) : ",
  footerLink: "télécharger Corvela",
  footerAfter: " · Les espaces inutilisés pendant 180 jours sont supprimés.",
} as const;

// Served by the hosted server itself: its own version's package, or a plain word that none is offered.
export const DownloadPage = "/download";

export const FeatureCards = [
  { icon: KeyRound, title: "Trois liens, trois droits", text: "Régie (tout), télécommande (piloter), sorties (afficher seulement). Chaque lien a sa clé." },
  { icon: MonitorPlay, title: "Sorties OBS et vMix", text: "Collez l'URL de la sortie comme source navigateur, depuis n'importe quel ordinateur connecté." },
  { icon: Smartphone, title: "Télécommande", text: "Un QR Code et le téléphone pilote la projection, même en 4G." },
  { icon: ShieldCheck, title: "Clés jamais transmises", text: "Elles restent dans votre navigateur et peuvent être changées en un clic si un lien circule." },
] as const satisfies readonly { icon: LucideIcon; title: string; text: string }[];

export interface CloudHomePageProps {
  denied?: boolean;
}

function Header() {
  return (
    <header className="ch-header">
      <LogoMark size={40} />
      <div>
        <div className="ch-wordmark">
          Corv<span className="ch-wordmark-end">ela</span> Cloud
        </div>
        <div className="ch-tagline">{CloudHomeTexts.tagline}</div>
      </div>
    </header>
  );
}

function DeniedNotice() {
  return (
    <div className="ch-denied" role="alert" data-testid="cloud-denied">
      {CloudHomeTexts.deniedBefore}
      <span className="ch-denied-room">{roomIdFromPath() ?? ""}</span>
      {CloudHomeTexts.deniedAfter}
    </div>
  );
}

function CreationForm() {
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  // Guards the second press that may come before the disabled button is drawn.
  const pending = useRef(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (pending.current) return;
    pending.current = true;
    setBusy(true);
    setError("");
    try {
      const room = await createRoom(roomNameToCreate(name));
      // Stays busy while the browser leaves for the new room.
      location.assign(controlAddress(room));
    } catch (failure) {
      pending.current = false;
      setError(creationFailureText(failure));
      setBusy(false);
    }
  };

  return (
    <GlassPanel className="ch-form-panel">
      <form className="ch-form" onSubmit={(event) => void submit(event)} data-testid="cloud-create-form">
        <h1 className="ch-form-heading">{CloudHomeTexts.heading}</h1>
        <p className="ch-form-intro">{CloudHomeTexts.intro}</p>
        <div>
          <FieldLabel htmlFor="room-name">{CloudHomeTexts.nameLabel}</FieldLabel>
          <Field
            id="room-name"
            className="ch-name-field"
            value={name}
            onChange={(event) => setName(event.target.value)}
            placeholder={CloudHomeTexts.namePlaceholder}
            maxLength={RoomNameMaxLength}
            autoComplete="off"
            data-testid="cloud-room-name"
          />
        </div>
        {error && (
          <p className="ch-error" role="alert" data-testid="cloud-error">
            {error}
          </p>
        )}
        <Button type="submit" variant="primary" className="ch-create" disabled={busy} aria-busy={busy} data-testid="cloud-create">
          {busy ? <Spinner size={18} /> : <Cloud size={18} aria-hidden="true" />}
          {CloudHomeTexts.create}
        </Button>
        <p className="ch-note">{CloudHomeTexts.note}</p>
      </form>
    </GlassPanel>
  );
}

function Features() {
  return (
    <ul className="ch-features">
      {FeatureCards.map(({ icon: Icon, title, text }) => (
        <li key={title} className="ch-feature">
          <span className="ch-tile ch-tile--feature">
            <Icon size={20} aria-hidden="true" />
          </span>
          <div>
            <div className="ch-feature-title">{title}</div>
            <div className="ch-feature-text">{text}</div>
          </div>
        </li>
      ))}
    </ul>
  );
}

function SavedRooms() {
  const [rooms, setRooms] = useState<SavedRoom[]>(() => listedRooms(savedRooms()));

  const forget = (id: string) => {
    if (!window.confirm(CloudHomeTexts.forgetQuestion)) return;
    forgetRoom(id);
    setRooms(listedRooms(savedRooms()));
  };

  if (rooms.length === 0) return null;
  return (
    <section className="ch-saved" aria-labelledby="ch-saved-heading">
      <h2 id="ch-saved-heading" className="ch-saved-heading">
        {CloudHomeTexts.savedHeading}
      </h2>
      <ul className="ch-saved-grid">
        {rooms.map((room) => (
          <li key={room.id} className="ch-room" data-testid="cloud-room">
            <a className="ch-room-link" href={controlAddress(room)} data-testid="cloud-room-link">
              <span className="ch-tile ch-tile--room">
                <Cloud size={18} aria-hidden="true" />
              </span>
              <span className="ch-room-words">
                <span className="ch-room-name">{roomLabel(room.name)}</span>
                <span className="ch-room-id">{room.id}</span>
              </span>
              <ArrowRight size={16} className="ch-room-arrow" aria-hidden="true" />
            </a>
            <Button variant="ghost" className="ch-forget" aria-label={CloudHomeTexts.forget + room.name} onClick={() => forget(room.id)} data-testid="cloud-room-forget">
              <Trash2 size={16} aria-hidden="true" />
            </Button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function Footer() {
  return (
    <footer className="ch-footer">
      {CloudHomeTexts.footerBefore}
      <a href={DownloadPage} className="ch-footer-link">
        {CloudHomeTexts.footerLink}
      </a>
      {CloudHomeTexts.footerAfter}
    </footer>
  );
}

export default function CloudHomePage({ denied = false }: CloudHomePageProps) {
  return (
    <div className="ch-page" data-testid="cloud-home">
      <div className="ch-glow" aria-hidden="true" />
      <main className="ch-column">
        <Header />
        {denied && <DeniedNotice />}
        <div className="ch-columns">
          <CreationForm />
          <Features />
        </div>
        <SavedRooms />
        <Footer />
      </main>
    </div>
  );
}
