// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { ServerStorageKey, serverBase } from "../live/serverBase";
import RemoteEntry from "./RemotePage";
import { ServerAddressPage } from "./ServerAddressPage";

afterEach(() => {
  cleanup();
  localStorage.clear();
  delete window.corvelaPhone;
});

it("the phone shell without a stored address asks for one", () => {
  window.corvelaPhone = {};
  render(<RemoteEntry />);
  expect(screen.getByTestId("server-address-page")).toBeTruthy();
  expect(screen.queryByTestId("remote-page")).toBeNull();
});

it.each([
  ["http://192.168.1.20", "http://192.168.1.20:8080"],
  ["http://192.168.1.20:9000", "http://192.168.1.20:9000"],
])("completing the field to %s stores %s, then the page loads again into the remote", (typed, stored) => {
  window.corvelaPhone = {};
  const reload = vi.fn();
  render(<ServerAddressPage reload={reload} />);
  const field = screen.getByTestId("server-address") as HTMLInputElement;
  expect(field.value).toBe("http://192.168.1.");
  fireEvent.change(field, { target: { value: typed } });
  fireEvent.click(screen.getByText("Se connecter"));
  expect(localStorage.getItem(ServerStorageKey)).toBe(stored);
  expect(reload).toHaveBeenCalledTimes(1);
  expect(serverBase()).toBe(stored);
});
