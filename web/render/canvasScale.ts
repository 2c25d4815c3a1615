// How many screen px one canvas px takes where a view is drawn: set by the
// frame that scales the canvas, read by what sizes its own pixels (the
// moving backgrounds).
import { createContext } from "react";

export const CanvasScaleContext = createContext(1);
