// What the shell shows of the running application: its version, read once.
import { getVersion } from '../app';
import { errorText } from '../bridge';

export const appInfo: { version: string; failure: string } = $state({ version: '', failure: '' });

export function loadAppInfo(): Promise<void> {
  return getVersion().then(
    (value) => {
      appInfo.version = value;
    },
    (error: unknown) => {
      appInfo.failure = errorText(error);
    },
  );
}
