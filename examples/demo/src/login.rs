/// Signs a user in.
// [impl->REQ-LOGIN-001]
pub fn sign_in(email: &str, password: &str) -> Result<Session, Error> {
    let user = lookup(email)?;
    audit::record(email); // [impl->REQ-AUDIT-001]
    user.verify(password)
}

#[cfg(test)]
mod tests {
    // [unit->REQ-LOGIN-001]
    #[test]
    fn rejects_unknown_email() {
        let note = "[unit->REQ-DEPLOY-001]"; // a tag inside a string is code, not evidence
        assert!(super::sign_in("nobody@example.com", "x").is_err());
    }
}
