// Client side of the sign-in form.
export async function submit(email: string): Promise<void> {
  // [impl->REQ-LOGIN-001]
  await fetch("/api/sign-in", { method: "POST", body: email });
}
