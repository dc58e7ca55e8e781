export function SettingsView() {
  return <div data-view="SettingsView" />;
}
