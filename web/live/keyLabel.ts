// The label mixed into every derived room key. The server derives the same
// keys; testdata/derive-key.json holds vectors that both sides check.
export const RoomKeyLabel = "corvela-room-key-v1";
