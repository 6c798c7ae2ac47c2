# Type stub for the extension module; the package's interface is vokra.
from typing import Callable, List, Optional, Tuple, Union

BytesLike = Union[bytes, bytearray, memoryview]

ALL_OPTIONS: int
VERSION: str
OK: int
ERROR_INVALID_ARGUMENT: int
ERROR_BAD_OPTION: int
ERROR_OUT_OF_MEMORY: int
ERROR_STATE: int
ERROR_TARGET: int

def optimize(page: Union[str, BytesLike], bits: int) -> Union[str, bytes]: ...
def parse_options(letters: str) -> Optional[int]: ...
def error_message(code: int) -> str: ...
def run(target: bytes, command: int, bits: int, threads: int,
        on_message: Optional[Callable[[str], object]]) -> Tuple[int, bytes, int, int, int, int, int]: ...

class Stream:
    def __init__(self, bits: int) -> None: ...
    def write(self, data: BytesLike) -> List[bytes]: ...
    def finish(self) -> List[bytes]: ...
