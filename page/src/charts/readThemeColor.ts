// Chart colours come from the page's style variables, read again after every theme change.
export function readThemeColor(variable: string, fallback: string): string {
  const value = getComputedStyle(document.documentElement).getPropertyValue(variable).trim()
  return value || fallback
}
