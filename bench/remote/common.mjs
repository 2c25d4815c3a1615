// What the remote's scripts share: a song to show, and a stand-in socket
// server that refuses every page's key.
import { createHash } from "node:crypto";
import { createServer } from "node:http";

export const ShotSong = [
  "Lumière du monde",
  "Couplet 1\nTu es la lumière qui brille dans la nuit\nTu es le chemin, la vérité, la vie",
  "Refrain\nLumière du monde, nous t'adorons\nLumière du monde, nous te louons",
  "Couplet 2\nDans la tempête tu restes mon abri\nTa main me relève, ton amour me suffit",
  "Pont\nRien ne pourra nous séparer\nDe ton amour, de ta bonté",
].join("\n\n");

/** Answers every WebSocket upgrade with close code 4401, as the server does for a revoked key. */
export async function refusingServer() {
  const upgraded = new Set();
  const server = createServer((_req, res) => res.writeHead(404).end());
  server.on("upgrade", (req, socket) => {
    upgraded.add(socket);
    const accept = createHash("sha1").update(`${req.headers["sec-websocket-key"]}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest("base64");
    socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
    // Close frame: FIN + opcode 8, two payload bytes holding the code.
    socket.write(Buffer.from([0x88, 0x02, 4401 >> 8, 4401 & 0xff]));
    socket.end();
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return {
    port: server.address().port,
    // Upgraded sockets leave the server's books; close() would wait on them.
    close: () => {
      for (const socket of upgraded) socket.destroy();
      return new Promise((r) => server.close(() => r()));
    },
  };
}
