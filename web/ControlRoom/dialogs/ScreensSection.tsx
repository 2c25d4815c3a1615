// The settings dialog's screens: for each output kind the monitor it opens on
// (or a normal window) and whether it fills it, and a button that shows each
// monitor's number on the monitor itself. Only the desktop host can place windows.
import { MonitorUp } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { Button, FieldSelect } from "../../ui";
import { isHostWindow } from "../../live/shells";
import {
  chooseScreen,
  identifyScreens,
  monitorLabel,
  onScreensChanged,
  outputTitle,
  readScreens,
  ScreensTexts,
  type OutputScreen,
  type ScreensState,
} from "../screens";
import "./ScreensSection.css";

function OutputScreenRow({ output, state, onChosen }: { output: OutputScreen; state: ScreensState; onChosen: () => void }) {
  const known = output.screen === "" || state.monitors.some((monitor) => monitor.name === output.screen);
  const choose = (screen: string, fullscreen: boolean) => {
    void chooseScreen(output.kind, screen, fullscreen).finally(onChosen);
  };
  return (
    <div className="cr-screens-row" data-testid={`screens-row-${output.kind}`}>
      <span className="cr-screens-kind">{outputTitle(output.kind)}</span>
      <FieldSelect
        aria-label={`Écran de ${outputTitle(output.kind)}`}
        value={output.screen}
        onChange={(event) => choose(event.target.value, event.target.value === "" ? false : true)}
        data-testid={`screens-choice-${output.kind}`}
      >
        <option value="">{ScreensTexts.window}</option>
        {state.monitors.map((monitor) => (
          <option key={monitor.name} value={monitor.name}>
            {monitorLabel(monitor)}
          </option>
        ))}
        {known ? null : <option value={output.screen}>{`${output.screen} (débranché)`}</option>}
      </FieldSelect>
      <label className="cr-screens-fullscreen">
        <input
          type="checkbox"
          checked={output.screen !== "" && output.fullscreen}
          disabled={output.screen === ""}
          onChange={(event) => choose(output.screen, event.target.checked)}
          data-testid={`screens-fullscreen-${output.kind}`}
        />
        {ScreensTexts.fullscreen}
      </label>
    </div>
  );
}

export function ScreensSection() {
  const inHost = isHostWindow();
  const [state, setState] = useState<ScreensState | null>(null);
  const refresh = useCallback(() => {
    void readScreens().then(setState);
  }, []);
  useEffect(() => {
    if (!inHost) return;
    refresh();
    return onScreensChanged((change) => setState(change));
  }, [inHost, refresh]);
  return (
    <section className="cr-settings-section" data-testid="settings-screens">
      <h3 className="cr-settings-heading">
        <MonitorUp size={15} aria-hidden="true" /> Écrans
      </h3>
      {!inHost ? (
        <p className="cr-settings-note" data-testid="screens-needs-host">
          {ScreensTexts.needsHost}
        </p>
      ) : state === null ? null : (
        <>
          <p className="cr-settings-note">
            {state.monitors.length} écran{state.monitors.length > 1 ? "s" : ""} branché{state.monitors.length > 1 ? "s" : ""}. Le choix est retenu pour
            chaque sortie.
          </p>
          <div className="cr-screens-rows">
            {state.outputs.map((output) => (
              <OutputScreenRow key={output.kind} output={output} state={state} onChosen={refresh} />
            ))}
          </div>
          <Button className="cr-screens-identify" onClick={() => void identifyScreens()} data-testid="screens-identify">
            {ScreensTexts.identify}
          </Button>
        </>
      )}
    </section>
  );
}
