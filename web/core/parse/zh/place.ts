// Places: "去人民医院看病" names 人民医院. A place is a short run after a movement word (去,
// 到, 在) that ends in a place suffix (医院, 站, 公园...) and is followed by a pause, the end,
// or a verb or position word.

import { codePointLength } from "../../model";
import {
  anyOf,
  charClass,
  classChars,
  maxPlaceRun,
  movementWords,
  placeBadStarts,
  placeEndPunctuation,
  placeFollowers,
  placeForbidden,
  placeSuffixes,
} from "./constants";

const runChar = `[^\\s${classChars(placeEndPunctuation + placeForbidden)}]`;
const follower = `(?:$|\\s|${charClass(placeEndPunctuation)}|[A-Za-z0-9]|${charClass(placeFollowers)})`;
// The lazy run makes the shortest phrase win; it is bounded, so each try is short.
const placeAt = new RegExp(`${runChar}{0,${maxPlaceRun}}?${anyOf(placeSuffixes)}+(?=${follower})`, "uy");

/** Each movement word is one character: looked up by its code, without a string per character. */
const moverByCode = new Map(movementWords.map((w) => [w.word.charCodeAt(0), w]));

export function findZhPlace(title: string): string | null {
  for (let i = 0; i < title.length; i++) {
    const mover = moverByCode.get(title.charCodeAt(i));
    if (mover === undefined || (i > 0 && mover.notAfter.includes(title[i - 1] as string))) continue;
    placeAt.lastIndex = i + 1;
    const m = placeAt.exec(title);
    if (m === null) continue;
    const phrase = m[0];
    const length = codePointLength(phrase);
    if (length >= 2 && length <= 40 && !placeBadStarts.includes([...phrase][0] as string)) return phrase;
  }
  return null;
}
