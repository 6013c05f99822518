// A view without items: the mascot of the current colour scheme over the view's own text.

import darkMascot from "./art/mascot-dark.svg";
import lightMascot from "./art/mascot-light.svg";
import "./rows.css";

export interface EmptyStateProps {
  text: string;
  scheme: "light" | "dark";
}

export function EmptyState({ text, scheme }: EmptyStateProps) {
  return (
    <div className="empty-state" data-testid="empty-state">
      <img className="empty-hero" src={scheme === "dark" ? darkMascot : lightMascot} alt="" draggable={false} width={164} height={182} />
      <p className="empty-text">{text}</p>
    </div>
  );
}
