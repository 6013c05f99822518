export { Icon, hasIcon, iconNames, iconTable, type IconGlyph, type IconName, type IconProps } from "./Icon";
export {
  categoryIconOf,
  categoryIcons,
  categoryKeywords,
  categoryOf,
  categoryOrder,
  fallbackIcon,
  keywordPattern,
  type CategoryIcon,
  type CategoryKeywords,
} from "./categories";
