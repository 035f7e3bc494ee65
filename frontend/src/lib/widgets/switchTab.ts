// One part of a settings tab of notes and switches.
export interface SwitchPart {
  title?: string;
  note: string;
  section: string;
  key: string;
  label: string;
  help: string;
}
