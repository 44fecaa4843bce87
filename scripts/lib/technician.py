"""What the technician's window (korvantemis-bootloader.exe) shows at each
stage, as the window probe prints it (see window.py): patterns a look must
show, or after "!" must not."""

DEVICE_LINE = r"^1 1 Edit Устройство: KV-12   Текущая версия ПО: 8\.6$"

IDENTIFIED = [DEVICE_LINE, r"^1 0 ComboBox ", r"^1 1 Button Записать$", r"^focus Button Записать$"]

SUCCESS = [
    r"^1 1 Static +ПО успешно обновлено! +Сбросте настройки по умолчанию!$", r"^1 1 Button OK$",
    r"!^1 [01] ComboBox", r"!^1 [01] Edit Устройство", r"!^1 [01] msctls_progress32", r"!^1 [01] Button Записать",
    r"!^1 [01] Static Версия", r"!^1 [01] Static Ошибка",
]

FAILURE = [
    r"^1 1 Static Ошибка при передаче данных!$", r"^1 1 Static Проверьте все соединения и попробуйте ещё раз\.$",
    r"^1 1 Static $", r"^1 1 Button OK$", r"!^1 1 Static +ПО успешно",
]

# Points of its 96-DPI layout a user clicks.
PORT_LIST_ARROW = (85, 21)
WRITE_BUTTON = (47, 65)
OK_BUTTON = (247, 75)
