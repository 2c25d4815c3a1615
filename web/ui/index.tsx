// Shared controls of every page, drawn by the classes of theme.css.
import type { ButtonHTMLAttributes, HTMLAttributes, InputHTMLAttributes, LabelHTMLAttributes, SelectHTMLAttributes, TextareaHTMLAttributes } from "react";
import { forwardRef } from "react";

function classes(...names: (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(" ");
}

export type GlassPanelProps = HTMLAttributes<HTMLDivElement>;

export function GlassPanel({ className, ...rest }: GlassPanelProps) {
  return <div className={classes("cv-glass", className)} {...rest} />;
}

export const ButtonVariants = ["primary", "soft", "ghost"] as const;
export type ButtonVariant = (typeof ButtonVariants)[number];

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
}

export function buttonClass(variant: ButtonVariant = "soft"): string {
  return `cv-button cv-button--${variant}`;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button({ variant = "soft", className, type = "button", ...rest }, ref) {
  return <button ref={ref} type={type} className={classes(buttonClass(variant), className)} {...rest} />;
});

export type FieldProps = InputHTMLAttributes<HTMLInputElement>;

export const Field = forwardRef<HTMLInputElement, FieldProps>(function Field({ className, ...rest }, ref) {
  return <input ref={ref} className={classes("cv-field", className)} {...rest} />;
});

export type FieldAreaProps = TextareaHTMLAttributes<HTMLTextAreaElement>;

export const FieldArea = forwardRef<HTMLTextAreaElement, FieldAreaProps>(function FieldArea({ className, ...rest }, ref) {
  return <textarea ref={ref} className={classes("cv-field", className)} {...rest} />;
});

export type FieldSelectProps = SelectHTMLAttributes<HTMLSelectElement>;

export const FieldSelect = forwardRef<HTMLSelectElement, FieldSelectProps>(function FieldSelect({ className, ...rest }, ref) {
  return <select ref={ref} className={classes("cv-field", className)} {...rest} />;
});

export type FieldLabelProps = LabelHTMLAttributes<HTMLLabelElement>;

export function FieldLabel({ className, ...rest }: FieldLabelProps) {
  return <label className={classes("cv-field-label", className)} {...rest} />;
}
