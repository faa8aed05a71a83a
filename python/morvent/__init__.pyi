# SPDX-License-Identifier: MIT
import os
from abc import ABCMeta
from collections.abc import Set as AbstractSet
from typing import (Any, AnyStr, Callable, ClassVar, Generic, Iterable, Iterator, Literal, NoReturn,
                    Optional, TypedDict, Union, overload)

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_StrPath = Union[str, os.PathLike[str]]
_BytesPath = Union[bytes, os.PathLike[bytes]]
_Frames = Union["FrameSet", str, Iterable[int]]
_Style = str  # "#", "@", "%04d" or "$F4"

__version__: str

# The classes of the engine are made by pybind11, whose metaclass this stands for.
class _EngineType(ABCMeta): ...

class FrameSet(AbstractSet[int], metaclass=_EngineType):
    """An immutable set of frame numbers, kept as runs (first, last, step)."""

    def __init__(self, frames: Optional[_Frames] = None) -> None: ...
    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> int: ...
    @overload
    def __getitem__(self, index: slice) -> list[int]: ...
    @property
    def frange(self) -> str: ...
    def __bool__(self) -> bool: ...
    def __contains__(self, frame: object) -> bool: ...
    def __iter__(self) -> Iterator[int]: ...
    def __eq__(self, other: object) -> bool: ...
    def __ne__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def __le__(self, other: AbstractSet[Any]) -> bool: ...
    def __lt__(self, other: AbstractSet[Any]) -> bool: ...
    def __ge__(self, other: AbstractSet[Any]) -> bool: ...
    def __gt__(self, other: AbstractSet[Any]) -> bool: ...
    def __or__(self, other: AbstractSet[int]) -> FrameSet: ...  # type: ignore[override]
    def __ror__(self, other: AbstractSet[int]) -> FrameSet: ...
    def __and__(self, other: AbstractSet[Any]) -> FrameSet: ...
    def __rand__(self, other: AbstractSet[Any]) -> FrameSet: ...
    def __sub__(self, other: AbstractSet[Any]) -> FrameSet: ...
    def __rsub__(self, other: AbstractSet[int]) -> FrameSet: ...
    def __xor__(self, other: AbstractSet[int]) -> FrameSet: ...  # type: ignore[override]
    def __rxor__(self, other: AbstractSet[int]) -> FrameSet: ...
    def union(self, *others: _Frames) -> FrameSet: ...
    def difference(self, *others: _Frames) -> FrameSet: ...
    def intersection(self, *others: _Frames) -> FrameSet: ...
    def symmetric_difference(self, other: Union[_Frames, AbstractSet[int]]) -> FrameSet: ...
    def issubset(self, other: Union[_Frames, AbstractSet[Any]]) -> bool: ...
    def issuperset(self, other: Union[_Frames, AbstractSet[Any]]) -> bool: ...
    def isdisjoint(self, other: Union[_Frames, Iterable[Any]]) -> bool: ...
    def start(self) -> int: ...
    def end(self) -> int: ...
    def __copy__(self) -> FrameSet: ...
    def __deepcopy__(self, memo: Optional[dict[int, Any]] = None) -> FrameSet: ...
    @property
    def first(self) -> Optional[int]: ...
    @property
    def last(self) -> Optional[int]: ...
    @property
    def runs(self) -> list[tuple[int, int, int]]: ...

class NoFilesError(FileNotFoundError, ValueError):
    """scan() without frames found no file of the series to take the frames from."""

class _ResultDict(TypedDict, Generic[AnyStr]):
    folder: AnyStr
    front: AnyStr
    rear: AnyStr
    figure: int
    frames: str
    tested: int
    missing: str
    bad: list[list[Union[int, AnyStr, str]]]

class Result(Generic[AnyStr], metaclass=_EngineType):
    """What scan() found."""

    def __init__(self, *args: NoReturn, **kwargs: NoReturn) -> None: ...
    @property
    def missing(self) -> FrameSet: ...
    @property
    def frames(self) -> FrameSet: ...
    @property
    def tested(self) -> int: ...
    @property
    def bad(self) -> list[tuple[int, AnyStr, str]]: ...
    @property
    def folder(self) -> AnyStr: ...
    @property
    def front(self) -> AnyStr: ...
    @property
    def rear(self) -> AnyStr: ...
    @property
    def figure(self) -> int: ...
    @property
    def tiles(self) -> FrameSet: ...
    @property
    def missing_tiles(self) -> list[tuple[Optional[int], int, AnyStr]]: ...
    def name(self, frame: int, tile: Optional[int] = None) -> AnyStr: ...
    def path(self, frame: int, tile: Optional[int] = None) -> AnyStr: ...
    def format(self, style: _Style = "#", hash_width: int = 1) -> AnyStr: ...
    def to_dict(self) -> _ResultDict[AnyStr]: ...
    def __eq__(self, other: object) -> bool: ...
    def __ne__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def __getstate__(self) -> tuple[Any, ...]: ...
    def __setstate__(self, state: tuple[Any, ...]) -> None: ...

class _SeriesDict(TypedDict, Generic[AnyStr]):
    folder: AnyStr
    pattern: AnyStr
    front: AnyStr
    rear: AnyStr
    figure: int
    first: int
    last: int
    frames: str
    present: int
    missing: str
    mixed_padding: bool
    bad: list[list[Union[int, AnyStr, str]]]

class Series(Generic[AnyStr], metaclass=_EngineType):
    """A numbered series: found by find_series(), group() or series_of(), or made by
    Series.from_pattern()."""

    def __init__(self, *args: NoReturn, **kwargs: NoReturn) -> None: ...
    @property
    def folder(self) -> AnyStr: ...
    @property
    def front(self) -> AnyStr: ...
    @property
    def rear(self) -> AnyStr: ...
    @property
    def figure(self) -> int: ...
    @property
    def pattern(self) -> AnyStr: ...
    @property
    def first(self) -> int: ...
    @property
    def last(self) -> int: ...
    @property
    def frames(self) -> FrameSet: ...
    @property
    def present(self) -> int: ...
    @property
    def missing(self) -> FrameSet: ...
    @property
    def bad(self) -> list[tuple[int, AnyStr, str]]: ...
    @property
    def mixed_padding(self) -> bool: ...
    def name(self, frame: int) -> AnyStr: ...
    def path(self, frame: int) -> AnyStr: ...
    def paths(self) -> list[AnyStr]: ...
    def __iter__(self) -> Iterator[AnyStr]: ...
    def __len__(self) -> int: ...
    def format(self, style: _Style = "#", hash_width: int = 1) -> AnyStr: ...
    def to_dict(self) -> _SeriesDict[AnyStr]: ...
    def __eq__(self, other: object) -> bool: ...
    def __ne__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def __getstate__(self) -> tuple[Any, ...]: ...
    def __setstate__(self, state: tuple[Any, ...]) -> None: ...
    @overload
    @classmethod
    def from_pattern(cls, pattern: _StrPath, frames: Optional[_Frames] = None,
                     folder: _StrPath = ".", hash_width: Optional[int] = None) -> Series[str]: ...
    @overload
    @classmethod
    def from_pattern(cls, pattern: _BytesPath, frames: Optional[_Frames] = None,
                     folder: _BytesPath = ..., hash_width: Optional[int] = None) -> Series[bytes]: ...

class _ErrorDict(TypedDict):
    errno: Optional[int]
    strerror: Optional[str]
    filename: Any

class _SeriesListDict(TypedDict, Generic[AnyStr]):
    series: list[_SeriesDict[AnyStr]]
    singles: list[AnyStr]
    errors: list[_ErrorDict]

class SeriesList(list[Series[AnyStr]]):
    """The series find_series() found, with the names of no series and the sub-folders that failed."""

    singles: list[AnyStr]
    errors: list[OSError]
    def __init__(self, series: Iterable[Series[AnyStr]] = (), singles: Iterable[AnyStr] = (),
                 errors: Iterable[OSError] = ()) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __ne__(self, other: object) -> bool: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]
    def to_dict(self) -> _SeriesListDict[AnyStr]: ...

class SeriesWalk(Generic[AnyStr]):
    """The series of a tree, folder by folder as they are read: find_series(lazy=True)."""

    singles: list[AnyStr]
    errors: list[OSError]
    def __init__(self, read: Callable[[Any], Any], root: _Path, threads: int) -> None: ...
    def __iter__(self) -> SeriesWalk[AnyStr]: ...
    def __next__(self) -> Series[AnyStr]: ...
    def close(self) -> None: ...
    def __enter__(self) -> SeriesWalk[AnyStr]: ...
    def __exit__(self, *exc: object) -> None: ...
    def __del__(self) -> None: ...

_Strategy = Literal["auto", "stat", "snapshot"]
_Check = Union[bool, Literal["quick", "full"]]

# A pattern with a view token (%V, %v) gives one Result of each view; type checkers know it
# from views= given.
@overload
def scan(  # type: ignore[misc]
    pattern: _StrPath,
    folder: _StrPath = ".",
    frames: Optional[_Frames] = None,
    start: Optional[int] = None,
    end: Optional[int] = None,
    min_size: int = 0,
    strategy: _Strategy = "auto",
    check: _Check = False,
    small_ratio: float = 0.25,
    newer_than: Optional[Union[float, _Path]] = None,
    hash_width: Optional[int] = None,
    tiles: Optional[Union[str, FrameSet, Iterable[Union[int, str]]]] = None,
    views: None = None,
) -> Result[str]: ...
@overload
def scan(
    pattern: _StrPath,
    folder: _StrPath = ".",
    frames: Optional[_Frames] = None,
    start: Optional[int] = None,
    end: Optional[int] = None,
    min_size: int = 0,
    strategy: _Strategy = "auto",
    check: _Check = False,
    small_ratio: float = 0.25,
    newer_than: Optional[Union[float, _Path]] = None,
    hash_width: Optional[int] = None,
    tiles: Optional[Union[str, FrameSet, Iterable[Union[int, str]]]] = None,
    views: Union[str, Iterable[str]] = ...,
) -> dict[str, Result[str]]: ...
@overload
def scan(  # type: ignore[misc]
    pattern: _BytesPath,
    folder: _Path = ".",
    frames: Optional[_Frames] = None,
    start: Optional[int] = None,
    end: Optional[int] = None,
    min_size: int = 0,
    strategy: _Strategy = "auto",
    check: _Check = False,
    small_ratio: float = 0.25,
    newer_than: Optional[Union[float, _Path]] = None,
    hash_width: Optional[int] = None,
    tiles: Optional[Union[str, FrameSet, Iterable[Union[int, str]]]] = None,
    views: None = None,
) -> Result[bytes]: ...
@overload
def scan(  # type: ignore[misc]
    pattern: _BytesPath,
    folder: _Path = ".",
    frames: Optional[_Frames] = None,
    start: Optional[int] = None,
    end: Optional[int] = None,
    min_size: int = 0,
    strategy: _Strategy = "auto",
    check: _Check = False,
    small_ratio: float = 0.25,
    newer_than: Optional[Union[float, _Path]] = None,
    hash_width: Optional[int] = None,
    tiles: Optional[Union[str, FrameSet, Iterable[Union[int, str]]]] = None,
    views: Union[str, Iterable[str]] = ...,
) -> dict[str, Result[bytes]]: ...
@overload
def scan(  # type: ignore[misc]
    pattern: _Path,
    folder: _BytesPath,
    frames: Optional[_Frames] = None,
    start: Optional[int] = None,
    end: Optional[int] = None,
    min_size: int = 0,
    strategy: _Strategy = "auto",
    check: _Check = False,
    small_ratio: float = 0.25,
    newer_than: Optional[Union[float, _Path]] = None,
    hash_width: Optional[int] = None,
    tiles: Optional[Union[str, FrameSet, Iterable[Union[int, str]]]] = None,
    views: None = None,
) -> Result[bytes]: ...
@overload
def scan(
    pattern: _Path,
    folder: _BytesPath,
    frames: Optional[_Frames] = None,
    start: Optional[int] = None,
    end: Optional[int] = None,
    min_size: int = 0,
    strategy: _Strategy = "auto",
    check: _Check = False,
    small_ratio: float = 0.25,
    newer_than: Optional[Union[float, _Path]] = None,
    hash_width: Optional[int] = None,
    tiles: Optional[Union[str, FrameSet, Iterable[Union[int, str]]]] = None,
    views: Union[str, Iterable[str]] = ...,
) -> dict[str, Result[bytes]]: ...
@overload
def find_series(
    folder: _StrPath = ".",
    recursive: bool = False,
    threads: int = 16,
    singles: bool = False,
    check: _Check = False,
    min_size: int = 0,
    small_ratio: float = 0.25,
    newer_than: Optional[Union[float, _Path]] = None,
    lazy: Literal[False] = False,
) -> SeriesList[str]: ...
@overload
def find_series(
    folder: _StrPath = ".",
    recursive: bool = False,
    threads: int = 16,
    singles: bool = False,
    check: _Check = False,
    min_size: int = 0,
    small_ratio: float = 0.25,
    newer_than: Optional[Union[float, _Path]] = None,
    *,
    lazy: Literal[True],
) -> SeriesWalk[str]: ...
@overload
def find_series(
    folder: _BytesPath,
    recursive: bool = False,
    threads: int = 16,
    singles: bool = False,
    check: _Check = False,
    min_size: int = 0,
    small_ratio: float = 0.25,
    newer_than: Optional[Union[float, _Path]] = None,
    lazy: Literal[False] = False,
) -> SeriesList[bytes]: ...
@overload
def find_series(
    folder: _BytesPath,
    recursive: bool = False,
    threads: int = 16,
    singles: bool = False,
    check: _Check = False,
    min_size: int = 0,
    small_ratio: float = 0.25,
    newer_than: Optional[Union[float, _Path]] = None,
    *,
    lazy: Literal[True],
) -> SeriesWalk[bytes]: ...
@overload
def group(names: Iterable[_StrPath], singles: bool = False) -> SeriesList[str]: ...
@overload
def group(names: Iterable[_BytesPath], singles: bool = False) -> SeriesList[bytes]: ...
@overload
def series_of(path: _StrPath, hash_width: Optional[int] = None) -> Series[str]: ...
@overload
def series_of(path: _BytesPath, hash_width: Optional[int] = None) -> Series[bytes]: ...

class _WatchEvent(TypedDict, Generic[AnyStr], total=False):
    event: Literal["arrived", "gone", "done"]
    frame: int
    name: AnyStr
    missing: FrameSet
    tested: int

@overload
def watch(
    pattern: _StrPath,
    folder: _StrPath = ".",
    frames: Optional[_Frames] = None,
    start: Optional[int] = None,
    end: Optional[int] = None,
    timeout: Optional[float] = None,
    settle: float = 0,
    interval: float = 3,
    poll: bool = False,
    min_size: int = 0,
    check: bool = False,
    hash_width: Optional[int] = None,
) -> Iterator[_WatchEvent[str]]: ...
@overload
def watch(
    pattern: _BytesPath,
    folder: _Path = ".",
    frames: Optional[_Frames] = None,
    start: Optional[int] = None,
    end: Optional[int] = None,
    timeout: Optional[float] = None,
    settle: float = 0,
    interval: float = 3,
    poll: bool = False,
    min_size: int = 0,
    check: bool = False,
    hash_width: Optional[int] = None,
) -> Iterator[_WatchEvent[bytes]]: ...
@overload
def watch(
    pattern: _Path,
    folder: _BytesPath,
    frames: Optional[_Frames] = None,
    start: Optional[int] = None,
    end: Optional[int] = None,
    timeout: Optional[float] = None,
    settle: float = 0,
    interval: float = 3,
    poll: bool = False,
    min_size: int = 0,
    check: bool = False,
    hash_width: Optional[int] = None,
) -> Iterator[_WatchEvent[bytes]]: ...
