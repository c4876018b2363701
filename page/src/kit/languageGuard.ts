// Imported first by the entry, so that every later module sees valid language tags.
import { guardWebLanguage } from './webLanguage'

if (typeof navigator !== 'undefined') guardWebLanguage(navigator)
