import { describe, expect, it } from "vitest";
import { firewallHint } from "./ConnectDialog";

describe("the connect dialog's firewall hint", () => {
  const linux = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";
  it.each([
    ["the Linux desktop window names the port", linux, "http://192.168.1.20:8080/remote", /^Pare-feu : .*ufw, firewalld.*le port 8080 en TCP/],
    ["a port left out is the scheme's", linux, "https://regie.local/remote", /le port 443 en TCP/],
    ["Windows", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36", "http://192.168.1.20:8080/remote", /^Pare-feu Windows : /],
    ["macOS", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4) AppleWebKit/605.1.15", "http://192.168.1.20:8080/remote", /^Pare-feu macOS : /],
  ])("%s", (_case, agent, link, expected) => {
    expect(firewallHint(agent, link)).toMatch(expected);
  });

  it("says nothing on a system it cannot tell, Android among them", () => {
    expect(firewallHint("Mozilla/5.0 (Linux; Android 14) Mobile", "http://192.168.1.20:8080/remote")).toBeNull();
    expect(firewallHint("Mozilla/5.0 (X11; FreeBSD amd64)", "http://192.168.1.20:8080/remote")).toBeNull();
  });
});
