import { memo } from "react";
import type { Brand } from "../live/state";
import { LogoMark } from "./LogoMark";
import "./render.css";

export interface LogoScreenProps {
  brand: Brand;
}

/** The brand screen the projection shows instead of the slide. */
export const LogoScreen = memo(function LogoScreen({ brand }: LogoScreenProps) {
  return (
    <div className="logo-screen" data-layout="logo">
      <LogoMark size={210} />
      <div className="logo-screen-name">{brand.name}</div>
      {brand.tagline ? <div className="logo-screen-tagline">{brand.tagline}</div> : null}
    </div>
  );
});
