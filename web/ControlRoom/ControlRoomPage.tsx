// Control room page; the full room (library, playlist, live controls) comes later.
export default function ControlRoomPage() {
  return <main className="placeholder-page">Régie</main>;
}
