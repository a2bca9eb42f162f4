@echo off
rem Starts Kestova Utilities on its built-in virtual 4200-series loader: every window works
rem without a loader or its robot library. The 32-bit program on 32-bit Windows, else the 64-bit.
setlocal
set "folder=x64"
if /i "%PROCESSOR_ARCHITECTURE%"=="x86" if not defined PROCESSOR_ARCHITEW6432 set "folder=x86"
start "" "%~dp0%folder%\Kestova Utilities.exe" --virtual-loader 4200
