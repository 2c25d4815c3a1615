// What the cloud home decides without the page: the name a new room gets,
// which saved rooms it lists and how, and where a room's control room is.
import { roomPagePath, type SavedRoom } from "../live/rooms";

export const DefaultRoomName = "Mon église";
export const UnnamedRoomLabel = "Espace";
export const RoomNameMaxLength = 80;

/** The name sent to the server: the field's text without surrounding blanks, never empty. */
export function roomNameToCreate(fieldText: string): string {
  return fieldText.trim() || DefaultRoomName;
}

/** Only rooms this browser can reopen as control room: those with a control key. */
export function listedRooms(rooms: readonly SavedRoom[]): SavedRoom[] {
  return rooms.filter((room) => typeof room.keys.control === "string" && room.keys.control !== "");
}

export function roomLabel(name: string): string {
  return name === "" ? UnnamedRoomLabel : name;
}

/** The room's control room on this origin, with its control key in the fragment. */
export function controlAddress(room: Pick<SavedRoom, "id" | "keys">): string {
  return roomPagePath(room.id, "/", room.keys.control);
}

/** A failed creation's text: the room call's own message, or the browser's for a network failure. */
export function creationFailureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
