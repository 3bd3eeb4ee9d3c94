# Run by live_pytest_test.py under real pytest; each test's name says how it
# ends.
import pytest


def test_passes(record_property):
    record_property("requirements", "REQ-LIVE-001 REQ-LIVE-002")
    record_property("stage", "unit")


def test_fails():
    assert 2 + 2 == 5, "two and two"


def test_skips():
    pytest.skip("not here")


class TestInClass:
    def test_passes_too(self):
        pass
