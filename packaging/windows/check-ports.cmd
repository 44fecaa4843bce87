@echo off
rem The port check: every serial port, and every USB serial adapter that
rem gives none, with why and what to do. Started from the Start menu or by a
rem double click, the console window stays open until a key is pressed.
rem Kept to ASCII, so that no console code page can garble it.
"%~dp0korvantemis-flash.exe" --list
pause
