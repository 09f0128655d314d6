import { describe, expect, it } from "vitest";
import { LecteurSse } from "./flux";
import { attenteOccupe } from "./generer";
import { extraireObjet, lireJsonPartiel } from "./json";

describe("lenient reading of a partial answer", () => {
  it.each([
    ["cut inside a string value", '{"reponse": "Bonjour, je', { reponse: "Bonjour, je" }],
    ["cut after a comma", '{"a": 1, "b": [1, 2,', { a: 1, b: [1, 2] }],
    ["cut inside a key", '{"a": 1, "bo', { a: 1 }],
    ["cut after a key", '{"a": {"b": true, "c"', { a: { b: true } }],
    ["cut after a colon", '{"a": "x", "b":', { a: "x", b: null }],
    ["cut after an escape", '{"a": "dit \\', { a: "dit " }],
    ["cut inside a unicode escape", '{"a": "caf\\u00', { a: "caf" }],
    ["escaped quotes and braces inside strings", '{"a": "un \\"{[\\" b", "c": [{"d": 1}', { a: 'un "{[" b', c: [{ d: 1 }] }],
    ["prose before the object", 'Voici : {"ok": tr', null],
    ["an array at the top", "[1, 2", null],
    ["no object yet", "Je réfléchis", null],
  ])("%s", (_, texte, attendu) => {
    expect(lireJsonPartiel(texte)).toEqual(attendu);
  });
});

describe("model answer extraction", () => {
  it.each([
    ["prose around the object", 'Voici :\n{"a": {"b": 1}}\nBonne chance.', { a: { b: 1 } }],
    ["nothing but prose", "Pas de JSON ici.", null],
    ["an array", '[{"a": 1}]', { a: 1 }],
    ["a broken object", '{"a": }', null],
  ])("%s", (_, texte, attendu) => {
    expect(extraireObjet(texte)).toEqual(attendu);
  });
});

describe("event stream lines", () => {
  it("takes the type from data or from the event line, across split chunks and CRLF", () => {
    const vus: [string, unknown][] = [];
    const l = new LecteurSse((type, d) => vus.push([type, d]));
    l.pousser('event: message_start\r\ndata: {"type":"message_start"}\r\n\r\nevent: content_block_delta\ndata: {"ind');
    l.pousser('ex":0}\n: commentaire\ndata: pas du json\nautre: ligne\n\nevent: ping\ndata: {"type":"ping"}');
    l.finir();
    expect(vus).toEqual([
      ["message_start", { type: "message_start" }],
      ["content_block_delta", { index: 0 }],
      ["ping", { type: "ping" }],
    ]);
  });
});

describe("busy retry wait", () => {
  it.each([
    ["30", 10000],
    ["0.05", 200],
    ["3", 3000],
    [null, 2000],
    ["bientôt", 2000],
    ["-1", 200],
  ])("retry-after %s waits %i ms", (valeur, ms) => {
    expect(attenteOccupe(valeur)).toBe(ms);
  });
});
