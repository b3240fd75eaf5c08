import pytest

import ambling_heron


@pytest.fixture(scope="session")
def internal_error() -> type[BaseException]:
    """The internal-error exception type, which is not a module attribute."""
    try:
        ambling_heron.solve([])
    except BaseException as error:  # noqa: B036 - the type derives from BaseException
        return type(error)
    raise AssertionError("an empty matrix must fail")
