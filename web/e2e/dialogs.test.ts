// The control room's connect, outputs and settings dialogs in Chromium against
