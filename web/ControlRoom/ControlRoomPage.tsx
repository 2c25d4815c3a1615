// Control room page: starts the control store and, for now, shows what is on
// air; the full room (library, playlist, live controls) comes later.
import { useEffect } from "react";
import { slideLabel } from "../content/model";
import { useControlStore } from "./store";

function OnAir() {
  const live = useControlStore((s) => s.live);
  const link = useControlStore((s) => s.link);
  const program = live.program;
  return (
    <main className="placeholder-page" data-link={link.status}>
      <h1>Régie</h1>
      <p data-testid="live-item">{live.item ? live.item.title : "Rien à l'antenne"}</p>
      <p data-testid="live-slide" data-index={live.index}>
        {program ? `${slideLabel(program)} — ${live.item?.slides[live.index]?.excerpt ?? ""}` : ""}
      </p>
    </main>
  );
}

export default function ControlRoomPage() {
  const ready = useControlStore((s) => s.ready);
  useEffect(() => {
    // init ignores a second call, so a remount (strict mode) starts one client only.
    void useControlStore.getState().init();
  }, []);
  if (!ready) return <main className="placeholder-page">Chargement…</main>;
  return <OnAir />;
}
