// White space handling of report texts.

export function collapseSpace(text: string): string {
  return text.replace(/\s+/g, ' ').trim()
}

// Sets an own entry, also for names such as "__proto__".
export function putText(map: Record<string, string>, key: string, value: string): void {
  Object.defineProperty(map, key, { value, enumerable: true, writable: true, configurable: true })
}
