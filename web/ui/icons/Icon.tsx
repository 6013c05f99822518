// Every glyph of the interface, drawn inline so it takes the surrounding text colour. The
// markup comes only from the generated table, looked up by name; no other text is ever
// rendered as markup.

import { hasOwn } from "../../core/shape";
import { iconTable, type IconGlyph, type IconName } from "./icon-table.generated";

export { iconNames, iconTable, type IconGlyph, type IconName } from "./icon-table.generated";

export function hasIcon(name: string): name is IconName {
  return hasOwn(iconTable, name);
}

function glyphOf(name: string): IconGlyph | null {
  return hasIcon(name) ? iconTable[name] : null;
}

export interface IconProps {
  name: string;
  size?: number;
  title?: string;
}

/** A name missing from the table draws nothing. */
export function Icon({ name, size = 16, title }: IconProps) {
  const glyph = glyphOf(name);
  if (glyph === null) return null;
  const labelled = title !== undefined && title !== "";
  const a11y = labelled ? { role: "img", "aria-label": title, title } : { "aria-hidden": true as const };
  return (
    // An inline span takes no width or height of its own, and the SVG's 100% would then
    // resolve against the enclosing block; the box must hold its size, also inside a flex row.
    <span className="icon" style={{ display: "inline-flex", flexShrink: 0, width: size, height: size }} {...a11y}>
      <svg
        xmlns="http://www.w3.org/2000/svg"
        viewBox={glyph.viewBox}
        width="100%"
        height="100%"
        fill="currentColor"
        focusable="false"
        aria-hidden="true"
        dangerouslySetInnerHTML={{ __html: glyph.markup }}
      />
    </span>
  );
}
