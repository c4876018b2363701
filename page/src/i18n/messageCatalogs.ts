import { de } from './de'
import { en } from './en'
import { es } from './es'
import { fr } from './fr'
import { id } from './id'
import { it } from './it'
import { ms } from './ms'
import { pt } from './pt'
import { ru } from './ru'
import { uk } from './uk'

function deepFreeze<T extends object>(node: T): Readonly<T> {
  for (const child of Object.values(node)) {
    if (typeof child === 'object' && child !== null) deepFreeze(child)
  }
  return Object.freeze(node)
}

const catalogs = { en, ru, de, fr, es, pt, it, uk, ms, id }

export type LanguageCode = keyof typeof catalogs

// The ten catalogs, constant for the life of the page.
export const messageCatalogs: Readonly<typeof catalogs> = deepFreeze(catalogs)
