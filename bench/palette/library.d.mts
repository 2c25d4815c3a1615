import type { Page } from "playwright-core";
import type { Item } from "../../web/content/model";

export function songLibrary(count: number): Item[];
export function addToBrowserStore(page: Page, items: readonly Item[]): Promise<void>;
