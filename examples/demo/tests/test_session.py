def test_session_expires():
    """Idle sessions expire.

    [unit->REQ-SESSION-001]
    """
    assert expired(minutes=30)


def test_sign_in_flow():  # [int->REQ-SESSION-001]
    assert sign_in_and_wait(minutes=31).status == 401
