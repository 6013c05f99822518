// The screens the root hosts, each in its own pane slot, and what the root hands them. Until a
// screen exists its slot stays an empty region of the layout.

import type { ComponentType } from "react";
import type { AlertMode } from "../../core/model";
import { Composer } from "../composer/Composer";
import type { ComposerProps } from "../composer/props";
import type { Section, TaskItem, View, ViewCounts } from "../../core/views";
import type { ColorScheme } from "../layout";
import { DetailStack, type DetailStackProps as DetailProps } from "../detail/DetailStack";
import { EmptyState } from "../rows/EmptyState";
import { SectionList } from "../rows/SectionList";
import { SceneQuote, SceneWall } from "../scene";
import { Settings } from "../settings/Settings";
import { Sidebar } from "../sidebar/Sidebar";

/** The occurrence ids whose rows play the check animation, the collapse or the creation highlight. */
export interface RowEffects {
  completing: string | null;
  collapsing: string | null;
  flash: string | null;
}

export interface RowHandlers {
  onSelect(item: TaskItem): void;
  onComplete(item: TaskItem): void;
  onSnooze(item: TaskItem): void;
  onEdit(item: TaskItem): void;
  onDelete(item: TaskItem): void;
}

export interface ListHandlers {
  onAddList(name: string): Promise<boolean>;
  onRenameList(oldName: string, newName: string): Promise<boolean>;
  onDeleteList(name: string): Promise<boolean>;
  onMoveList(name: string, step: -1 | 1): Promise<boolean>;
  onReorderList(from: number, to: number): Promise<boolean>;
}

/** The scene draws the whole wall behind the panes (class `scene-wall`), or nothing. */
export interface SceneProps {
  scheme: ColorScheme;
  now: number;
}

export interface SidebarProps extends ListHandlers {
  view: View;
  counts: ViewCounts;
  listNames: string[];
  collapsed: boolean;
  settingsOpen: boolean;
  onView(view: View): void;
  onToggle(): void;
  onSettings(): void;
}

export interface QuoteProps {
  now: number;
}

export interface EmptyStateProps {
  view: View;
  text: string;
  scheme: ColorScheme;
}

export interface SectionsProps extends RowHandlers {
  sections: Section[];
  now: number;
  nextUpId: string | null;
  selectedId: string | null;
  effects: RowEffects;
  listFilter: string | null;
  isDone: boolean;
}

export type { ComposerProps } from "../composer/props";

export type { DetailStackProps as DetailProps } from "../detail/DetailStack";

export interface SettingsProps {
  defaultMode: AlertMode;
  /** The chosen reminder sound's id. */
  soundId: string;
  onDefaultMode(mode: AlertMode): void;
  /** The import-from-file flow. */
  onImport(): void;
}

export interface RootScreens {
  Scene: ComponentType<SceneProps>;
  Sidebar: ComponentType<SidebarProps>;
  Quote: ComponentType<QuoteProps>;
  EmptyState: ComponentType<EmptyStateProps>;
  Sections: ComponentType<SectionsProps>;
  Composer: ComponentType<ComposerProps>;
  Detail: ComponentType<DetailProps>;
  Settings: ComponentType<SettingsProps>;
}

const Vacant = () => null;

/** The screens of the application; those not built yet leave their region empty. */
export const vacantScreens: RootScreens = {
  Scene: SceneWall,
  Sidebar,
  Quote: SceneQuote,
  EmptyState,
  Sections: SectionList,
  Composer,
  Detail: DetailStack,
  Settings,
};
