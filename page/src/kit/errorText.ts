// The one-line text of a failure: host calls fail with a plain string, page code with an Error.
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error
  if (error instanceof Error) return error.message
  return String(error)
}
