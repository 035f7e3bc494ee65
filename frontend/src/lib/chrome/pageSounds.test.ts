// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeNative } from '../testing/fakeBridge';
import { readSoundRequest, startPageSounds } from './pageSounds';

const CUSTOM = `/__app/sounds/custom/${'a'.repeat(64)}.ogg`;

describe('cue requests', () => {
  it.each([
    [{ cue: 'private', url: '/__app/sounds/private.mp3' }, true],
    [{ cue: 'plantReady', url: CUSTOM }, true],
    [{ cue: 'private', url: 'https://elsewhere.example/x.mp3' }, false],
    [{ cue: 'private', url: '/__app/sounds/custom/../../secret.ogg' }, false],
    [{ cue: 'private', url: '/__app/index.html' }, false],
    [{ cue: 'a b', url: '/__app/sounds/private.mp3' }, false],
    [{ cue: 'private' }, false],
    [null, false],
  ])('reads %j: %s', (payload, usable) => {
    expect(readSoundRequest(payload) !== undefined).toBe(usable);
  });
});

describe('sounds played by the page', () => {
  let native: FakeNative;
  let stop: (() => void) | undefined;
  const audios = () => [...document.querySelectorAll('audio')];

  beforeEach(() => {
    native = new FakeNative();
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(() => Promise.resolve());
    vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
  });
  afterEach(() => {
    stop?.();
    vi.restoreAllMocks();
    document.body.innerHTML = '';
  });

  it('plays each cue in an element of its own, a new one of a kind cutting the one before, and stops all', async () => {
    stop = await startPageSounds(document);
    await native.emit('sound:play', { cue: 'private', url: '/__app/sounds/private.mp3' });
    await native.emit('sound:play', { cue: 'boss', url: '/__app/sounds/boss.mp3' });
    expect(audios().map((a) => [a.dataset.kdCue, new URL(a.src).pathname])).toEqual([
      ['private', '/__app/sounds/private.mp3'],
      ['boss', '/__app/sounds/boss.mp3'],
    ]);
    await native.emit('sound:play', { cue: 'private', url: CUSTOM });
    expect(audios().map((a) => [a.dataset.kdCue, new URL(a.src).pathname])).toEqual([
      ['boss', '/__app/sounds/boss.mp3'],
      ['private', CUSTOM],
    ]);
    expect(HTMLMediaElement.prototype.play).toHaveBeenCalledTimes(3);
    await native.emit('sound:play', { cue: 'boss', url: 'https://elsewhere.example/x.mp3' });
    expect(audios()).toHaveLength(2);

    await native.emit('sound:stop', {});
    expect(audios()).toHaveLength(0);
    expect(HTMLMediaElement.prototype.pause).toHaveBeenCalledTimes(3);
  });
});
