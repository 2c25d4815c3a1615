// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ControlNotice } from "./ControlNotice";
import { useControlStore } from "../store";

const pristine = useControlStore.getState();
afterEach(() => {
  cleanup();
  useControlStore.setState(pristine, true);
});

describe("the control room's notice", () => {
  it("carries its action as a soft button that runs it", () => {
    const run = vi.fn();
    render(<ControlNotice />);
    act(() => useControlStore.getState().notify("Enregistré dans ~/Documents/Corvela/culte-du-dimanche.pdf", "ok", { label: "Ouvrir le dossier", run }));
    expect(screen.getByTestId("control-notice").textContent).toBe("Enregistré dans ~/Documents/Corvela/culte-du-dimanche.pdf" + "Ouvrir le dossier");
    const button = screen.getByRole("button", { name: "Ouvrir le dossier" });
    expect(button.className).toContain("cv-button--soft");
    fireEvent.click(button);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("has no button without an action", () => {
    render(<ControlNotice />);
    act(() => useControlStore.getState().notify("Identité enregistrée"));
    expect(screen.getByTestId("control-notice").textContent).toBe("Identité enregistrée");
    expect(screen.queryByRole("button")).toBeNull();
  });
});
