// Injected into the front end's top frame when the window is built while a
// game session is live, so the front end knows it came back to a running game.
if (window.top === window) {
  (window as unknown as { __KD_SESSION_LIVE__?: boolean }).__KD_SESSION_LIVE__ = true;
}
