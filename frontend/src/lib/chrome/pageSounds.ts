// Sound cues on the loopback host, where no desktop plays them: the native
// side names the cue and its file on the asset origin ("sound:play"), and the
// page plays it in an audio element of its own. As on the desktop, a new cue
// of a kind cuts the one before it, other kinds sound together, and
// "sound:stop" silences every one.
import { listenEvent } from '../bridge';
import { eventNames } from '../ipc/names';

// Only the asset origin's own cue files are fetched.
const CUE_PATH = /^\/__app\/sounds\/(?:custom\/[0-9a-f]{64}\.(?:mp3|wav|ogg|flac)|[A-Za-z]+\.mp3)$/;

export interface SoundRequest {
  cue: string;
  url: string;
}

export function readSoundRequest(payload: unknown): SoundRequest | undefined {
  if (payload === null || typeof payload !== 'object') return undefined;
  const { cue, url } = payload as Record<string, unknown>;
  if (typeof cue !== 'string' || !/^[A-Za-z]{1,20}$/.test(cue) || typeof url !== 'string' || !CUE_PATH.test(url)) return undefined;
  return { cue, url };
}

export function startPageSounds(doc: Document): Promise<() => void> {
  const playing = new Map<string, HTMLAudioElement>();
  const silence = (audio: HTMLAudioElement) => {
    audio.pause();
    audio.remove();
  };
  const stopAll = () => {
    for (const audio of playing.values()) silence(audio);
    playing.clear();
  };
  const play = (request: SoundRequest) => {
    const before = playing.get(request.cue);
    if (before) silence(before);
    const audio = doc.createElement('audio');
    audio.dataset.kdCue = request.cue;
    audio.src = request.url;
    audio.hidden = true;
    audio.addEventListener('ended', () => {
      if (playing.get(request.cue) === audio) playing.delete(request.cue);
      audio.remove();
    });
    doc.body.append(audio);
    playing.set(request.cue, audio);
    audio.play().catch((error: unknown) => console.warn('[sound] cue not played:', request.cue, error));
  };
  return Promise.all([
    listenEvent(eventNames.soundPlay, (e) => {
      const request = readSoundRequest(e.payload);
      if (request) play(request);
      else console.warn('[sound] unreadable cue request');
    }),
    listenEvent(eventNames.soundStop, stopAll),
  ]).then((stops) => () => {
    for (const stop of stops) stop();
    stopAll();
  });
}
