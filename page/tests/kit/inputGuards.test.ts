import { beforeAll, describe, expect, it } from 'vitest'
import { installInputGuards } from '../../src/kit/inputGuards'

beforeAll(() => {
  installInputGuards(window)
  document.body.innerHTML = `
    <p id="plain">text</p>
    <input id="field" />
    <textarea id="area"></textarea>
    <div class="selectable"><span id="inside">figure</span></div>
    <div contenteditable="true"><b id="editable">note</b></div>
    <img id="picture" alt="" />
    <a id="link" href="#x">link</a>`
})

function byId(id: string) {
  return document.getElementById(id) as HTMLElement
}

function keyCancelled(init: KeyboardEventInit, target: EventTarget = window) {
  const e = new KeyboardEvent('keydown', { cancelable: true, bubbles: true, ...init })
  target.dispatchEvent(e)
  return e.defaultPrevented
}

describe('keys of the browser', () => {
  it.each([
    [{ key: 'F5' }, true],
    [{ key: 'f5' }, true],
    [{ key: 'r', ctrlKey: true }, true],
    [{ key: 'R', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'r', metaKey: true }, true],
    [{ key: 'S', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'p', ctrlKey: true }, true],
    [{ key: 'f', ctrlKey: true }, true],
    [{ key: 'g', metaKey: true }, true],
    [{ key: 'ArrowLeft', altKey: true }, true],
    [{ key: 'ArrowRight', altKey: true }, true],
    [{ key: 'r' }, false],
    [{ key: 'c', ctrlKey: true }, false],
    [{ key: 'v', ctrlKey: true }, false],
    [{ key: 'a', metaKey: true }, false],
    [{ key: 'ArrowLeft' }, false],
    [{ key: 'ArrowLeft', ctrlKey: true }, false],
    [{ key: 'Enter' }, false],
  ])('%j cancelled: %j', (init, cancelled) => {
    expect(keyCancelled(init)).toBe(cancelled)
  })

  it('copy and paste keys still reach an input', () => {
    expect(keyCancelled({ key: 'c', ctrlKey: true }, byId('field'))).toBe(false)
    expect(keyCancelled({ key: 'v', ctrlKey: true }, byId('field'))).toBe(false)
    expect(keyCancelled({ key: 'F5' }, byId('field'))).toBe(true)
  })
})

describe('the browser menu', () => {
  it.each([
    ['plain', false],
    ['field', true],
    ['area', true],
    ['inside', true],
    ['editable', true],
    ['picture', false],
  ])('on #%s it is shown: %j', (id, shown) => {
    const e = new MouseEvent('contextmenu', { cancelable: true, bubbles: true })
    byId(id).dispatchEvent(e)
    expect(e.defaultPrevented).toBe(!shown)
  })

  it('is suppressed for an event without a target element', () => {
    const e = new MouseEvent('contextmenu', { cancelable: true })
    window.dispatchEvent(e)
    expect(e.defaultPrevented).toBe(true)
  })
})

describe('dragging and dropping', () => {
  it.each(['dragover', 'drop'])('%s on the window is always cancelled', (type) => {
    const e = new Event(type, { cancelable: true, bubbles: true })
    byId('plain').dispatchEvent(e)
    expect(e.defaultPrevented).toBe(true)
  })

  it.each([
    ['picture', true],
    ['link', true],
    ['plain', false],
  ])('dragging #%s is cancelled: %j', (id, cancelled) => {
    const e = new Event('dragstart', { cancelable: true, bubbles: true })
    byId(id).dispatchEvent(e)
    expect(e.defaultPrevented).toBe(cancelled)
  })
})
