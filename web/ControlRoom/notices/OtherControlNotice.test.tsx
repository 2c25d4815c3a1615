// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { NoOtherControls } from "../../live/sync";
import { OtherControlNotice } from "./OtherControlNotice";
import { initialControlState, useControlStore } from "../store";

const pristine = useControlStore.getState();
afterEach(() => {
  cleanup();
  useControlStore.setState(pristine, true);
});

it("stays as long as another control room is connected, and goes with it", () => {
  useControlStore.setState({ ...initialControlState(0), ready: true });
  render(<OtherControlNotice />);
  expect(screen.queryByTestId("other-control-notice")).toBeNull();
  act(() => useControlStore.setState({ otherControls: { count: 1, known: [{ id: 7, shell: "browser", address: "192.168.1.20", local: false }] } }));
  const notice = screen.getByTestId("other-control-notice");
  expect(notice.getAttribute("role")).toBe("status");
  expect(notice.textContent).toBe("Une autre régie est connectée : 192.168.1.20 (navigateur)");
  act(() => useControlStore.setState({ otherControls: NoOtherControls }));
  expect(screen.queryByTestId("other-control-notice")).toBeNull();
});
