# SPDX-License-Identifier: MIT
import os
from typing import AnyStr, Generic, Iterable, Iterator, Literal, Optional, Union, overload

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Frames = Union["FrameSet", str, Iterable[int]]

__version__: str

class FrameSet:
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
    def __or__(self, other: FrameSet) -> FrameSet: ...
    def __and__(self, other: FrameSet) -> FrameSet: ...
    def __sub__(self, other: FrameSet) -> FrameSet: ...
    def union(self, *others: _Frames) -> FrameSet: ...
    def difference(self, *others: _Frames) -> FrameSet: ...
    def intersection(self, *others: _Frames) -> FrameSet: ...
    @property
    def first(self) -> Optional[int]: ...
    @property
    def last(self) -> Optional[int]: ...
    @property
    def runs(self) -> list[tuple[int, int, int]]: ...

class Result(Generic[AnyStr]):
    """What scan() found."""

    missing: FrameSet
    frames: FrameSet
    tested: int
    bad: list[tuple[int, AnyStr, str]]
    folder: AnyStr
    front: AnyStr
    rear: AnyStr
    figure: int
    tiles: FrameSet
    missing_tiles: list[tuple[Optional[int], int, AnyStr]]
    def name(self, frame: int, tile: Optional[int] = None) -> AnyStr: ...
    def path(self, frame: int, tile: Optional[int] = None) -> AnyStr: ...

class Series(Generic[AnyStr]):
    """A numbered series found by find_series()."""

    folder: AnyStr
    front: AnyStr
    rear: AnyStr
    figure: int
    pattern: AnyStr
    first: int
    last: int
    frames: FrameSet
    present: int
    missing: FrameSet
    bad: list[tuple[int, AnyStr, str]]
    mixed_padding: bool
    def name(self, frame: int) -> AnyStr: ...
    def path(self, frame: int) -> AnyStr: ...

class SeriesList(list[Series[AnyStr]]):
    """The series find_series() found, with the names of no series and the sub-folders that failed."""

    singles: list[AnyStr]
    errors: list[OSError]

_Strategy = Literal["auto", "stat", "snapshot"]
_Check = Union[bool, Literal["quick", "full"]]

@overload
def scan(
    pattern: Union[str, os.PathLike[str]],
    folder: Union[str, os.PathLike[str]] = ".",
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
    views: Optional[Union[str, Iterable[str]]] = None,
) -> Union[Result[str], dict[str, Result[str]]]: ...
@overload
def scan(
    pattern: Union[bytes, os.PathLike[bytes]],
    folder: Union[bytes, os.PathLike[bytes]],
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
    views: Optional[Union[str, Iterable[str]]] = None,
) -> Union[Result[bytes], dict[str, Result[bytes]]]: ...
@overload
def find_series(
    folder: Union[str, os.PathLike[str]] = ".",
    recursive: bool = False,
    threads: int = 16,
    singles: bool = False,
    check: _Check = False,
    min_size: int = 0,
    small_ratio: float = 0.25,
    newer_than: Optional[Union[float, _Path]] = None,
) -> SeriesList[str]: ...
@overload
def find_series(
    folder: Union[bytes, os.PathLike[bytes]],
    recursive: bool = False,
    threads: int = 16,
    singles: bool = False,
    check: _Check = False,
    min_size: int = 0,
    small_ratio: float = 0.25,
    newer_than: Optional[Union[float, _Path]] = None,
) -> SeriesList[bytes]: ...
@overload
def group(
    names: Iterable[Union[str, os.PathLike[str]]], singles: bool = False
) -> SeriesList[str]: ...
@overload
def group(
    names: Iterable[Union[bytes, os.PathLike[bytes]]], singles: bool = False
) -> SeriesList[bytes]: ...
def watch(
    pattern: _Path,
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
) -> Iterator[dict[str, object]]: ...
