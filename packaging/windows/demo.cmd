@echo off
rem SPDX-License-Identifier: Apache-2.0
rem La cadena completa en este equipo, sin AFIP ni Internet: afip-sim.exe
rem (el AFIP local) atiende en 127.0.0.1, cada parte prepara su certificado
rem (vexorec-cert.exe request, afip-sim.exe sign-csr, vexorec-cert.exe pfx y
rem check) y vexorec.exe lleva un remito por generar, autorizar (el titular
rem de la mercaderia), emitir y consultar. Todo queda en demo-run\.
rem
rem The whole chain on this machine, with no AFIP and no Internet: afip-sim.exe
rem (the local AFIP) serves on 127.0.0.1, each party prepares its certificate
rem and vexorec.exe takes a waybill through generate, authorize (by the
rem holder of the goods), emit and query. Everything is left in demo-run\.
rem
rem Instalado en Program Files, donde solo los administradores escriben, deja
rem todo en %LOCALAPPDATA%\vexorec\demo-run / installed under Program Files,
rem where only administrators write, it leaves everything in
rem %LOCALAPPDATA%\vexorec\demo-run.
setlocal EnableExtensions
set "HERE=%~dp0"
set "DEMO=%HERE%demo-run"
call :installed "%ProgramFiles%"
if not errorlevel 1 set "DEMO=%LOCALAPPDATA%\vexorec\demo-run"
call :installed "%ProgramW6432%"
if not errorlevel 1 set "DEMO=%LOCALAPPDATA%\vexorec\demo-run"
set "STATE=%DEMO%\afip-state"
set "SIM=%HERE%afip-sim.exe"
set "CERT=%HERE%vexorec-cert.exe"
set "VEXOREC=%HERE%vexorec.exe"
set ISSUER=20123456786
set HOLDER=30712345671
set CARRIER=20111111112
set RECEIVER=30500000003

if exist "%DEMO%" rd /s /q "%DEMO%"
for %%p in (issuer holder receiver) do (
  mkdir "%DEMO%\%%p\in" "%DEMO%\%%p\out" "%DEMO%\%%p\cert"
)
>"%DEMO%\clave.txt" echo demo

echo == afip-sim
start "afip-sim" /b "%SIM%" serve --listen 127.0.0.1:0 --tls-profile afip --state "%STATE%" >"%DEMO%\afip-sim.out" 2>"%DEMO%\afip-sim.log"
"%SIM%" wait --state "%STATE%" --seconds 60 >nul
if errorlevel 1 (
  echo afip-sim no arranco / did not start:
  type "%DEMO%\afip-sim.log"
  exit /b 1
)
for /f "usebackq tokens=1,*" %%a in ("%STATE%\endpoint.txt") do set "SIM_%%a=%%b"
rem WinHTTP compara el certificado del servidor con su nombre, no con una
rem direccion IP / WinHTTP matches the server's certificate against its name.
set "VEXOREC_WSAA_URL=%SIM_WSAA:127.0.0.1=localhost%"
set "VEXOREC_REC_URL=%SIM_REC:127.0.0.1=localhost%"
set "VEXOREC_CA_FILE=%SIM_CA%"
set VEXOREC_UI=headless
echo    WSAA %VEXOREC_WSAA_URL%
echo    REC  %VEXOREC_REC_URL%

rem Cada paso se comprueba con "if errorlevel" / each step is checked with
rem "if errorlevel" (Wine's cmd.exe misreads "||" after a program).
call :certificate issuer %ISSUER% frigorifico-demo "Frigorifico Demo SA"
if errorlevel 1 goto :failed
call :certificate holder %HOLDER% titular-demo "Titular Demo SA"
if errorlevel 1 goto :failed
call :certificate receiver %RECEIVER% carniceria-demo "Carniceria Demo"
if errorlevel 1 goto :failed

rem El viaje empieza hoy en la Argentina, como cuenta AFIP / the trip starts
rem today in Argentina, as AFIP counts days.
for /f "usebackq tokens=1 delims=T" %%d in (`""%SIM%" clock --state "%STATE%""`) do set "TODAY=%%d"
set "TODAY=%TODAY:-=%"
>"%DEMO%\issuer\in\vexocabe.csv" echo 1,5,%HOLDER%,,MI,1,%RECEIVER%,0,1,%CARRIER%,,%TODAY%,120,AB123CD,1,ENV,0
>"%DEMO%\issuer\in\vexoitem.csv" echo 1.1,,1500.50,10
>>"%DEMO%\issuer\in\vexoitem.csv" echo 2.1,,320,2

echo == generar / generate
call :run issuer issuer.pfx G
set "CODE="
for /f "usebackq tokens=1 delims=," %%c in ("%DEMO%\issuer\out\vexocae.csv") do set "CODE=%%c"
if not defined CODE goto :failed
echo == autorizar / authorize %CODE% (titular / holder)
call :run holder holder.pfx A %CODE%
echo == emitir / emit %CODE%
call :run issuer issuer.pfx E %CODE%
echo == consultar / query %CODE%
call :run issuer issuer.pfx C %CODE%

set "IMAGE="
for /f "delims=" %%i in ('dir /b /o:n "%DEMO%\issuer\out\995_*.jpg"') do set "IMAGE=%DEMO%\issuer\out\%%i"
echo.
echo QR: %IMAGE%
echo Resultados / results: %DEMO%\issuer\out
echo XML: %DEMO%\issuer\in
"%SIM%" stop --state "%STATE%" >nul
exit /b 0

:failed
echo La demostracion se detuvo / the demo stopped.
"%SIM%" stop --state "%STATE%" >nul
exit /b 1

rem :installed FOLDER: success when this script lies inside FOLDER.
:installed
if "%~1"=="" exit /b 1
set "INSIDE=%HERE%"
call set "INSIDE=%%INSIDE:*%~1\=%%"
if "%INSIDE%"=="%HERE%" exit /b 1
exit /b 0

rem :certificate FOLDER CUIT ALIAS ORGANISATION
:certificate
set "FOLDER=%DEMO%\%~1"
echo == certificado / certificate %~3 (CUIT %~2)
"%CERT%" request --cuit %~2 --org "%~4" --alias %~3 --out-dir "%FOLDER%\cert" --password-file "%DEMO%\clave.txt" --lang es
if errorlevel 1 exit /b 1
"%SIM%" sign-csr --state "%STATE%" --csr "%FOLDER%\cert\%~3.csr" --out "%FOLDER%\cert\%~3.crt"
if errorlevel 1 exit /b 1
"%CERT%" pfx --key "%FOLDER%\cert\%~3.key" --cert "%FOLDER%\cert\%~3.crt" --out "%FOLDER%\%~1.pfx" --password-file "%DEMO%\clave.txt" --lang es
if errorlevel 1 exit /b 1
"%CERT%" check --mode 0 "%FOLDER%\%~1.pfx" --out-dir "%FOLDER%\out" --password-file "%DEMO%\clave.txt" --lang es
if errorlevel 1 exit /b 1
exit /b 0

rem :run FOLDER CERTIFICATE COMMAND [ARGUMENT]
rem Los mensajes de una corrida sin operador van a boxes.txt / the messages
rem of an unattended run go to boxes.txt.
:run
pushd "%DEMO%\%~1"
"%VEXOREC%" 0,,%~2,S,in,out,demo,%~3,%~4 2>>boxes.txt
popd
if exist "%DEMO%\%~1\out\vexoerro.txt" (
  echo    errores / errors:
  type "%DEMO%\%~1\out\vexoerro.txt"
)
if exist "%DEMO%\%~1\out\vexocae.csv" (
  for /f "usebackq delims=" %%l in ("%DEMO%\%~1\out\vexocae.csv") do echo    resultado / result: %%l
)
exit /b 0
