// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DialogFrame } from "./DialogFrame";

afterEach(cleanup);

function frame(onClose = vi.fn()) {
  render(
    <DialogFrame title="Réglages" subtitle="Sous-titre" onClose={onClose}>
      <input data-testid="inside" />
    </DialogFrame>,
  );
  return onClose;
}

describe("DialogFrame", () => {
  it("is a dialog named by its title", () => {
    frame();
    expect(screen.getByRole("dialog", { name: "Réglages" })).toBeTruthy();
  });

  it("closes on a press on the backdrop or the close button, not inside the panel", () => {
    const onClose = frame();
    fireEvent.mouseDown(screen.getByTestId("inside"));
    fireEvent.mouseDown(screen.getByRole("dialog"));
    fireEvent.mouseDown(screen.getByText("Sous-titre"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId("dialog-backdrop"));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Fermer" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("a press on a dialog's backdrop closes that dialog only, not the one below it", () => {
    const below = vi.fn();
    const above = vi.fn();
    render(
      <DialogFrame title="Dessous" onClose={below}>
        <DialogFrame title="Dessus" onClose={above}>
          {null}
        </DialogFrame>
      </DialogFrame>,
    );
    fireEvent.mouseDown(screen.getByRole("dialog", { name: "Dessus" }).parentElement!);
    expect(above).toHaveBeenCalledTimes(1);
    expect(below).not.toHaveBeenCalled();
  });
});
